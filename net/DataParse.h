/*
 * Converts described structures to bytes and back by expanding their field lists at compile time.
 * Packing appends each field to a fixed scratch block, unpacking moves an offset through the
 * input, and a third walk adds up the declared length, which places whatever follows a nested
 * structure. Packing writes a vector at its actual size, but unpacking and the length use the
 * declared count, so a vector must hold exactly that many elements for the fields after it to line
 * up. The lengths are cached in a map shared by all threads.
 */
#pragma once
#include <string>
#include <string_view>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Debug.h"
#include "net/DataParseFields.h"

// Serializes the header structures by their field lists: little-endian, declaration order, no padding.
class DataParse {
 public:
  // MD5 of the UTF-8 text, as lower-case hex.
  static std::string Encrypt(std::string_view text);
  // Whether the text reads as a 32-bit integer (surrounding white space and a sign allowed).
  static bool IsFacesDefined(std::string_view text);

  // The error text in StructToBytes spells this number out, so the two have to change together.
  static constexpr size_t ScratchSize = 2048;

  template <DescribedStruct T>
  static std::vector<uint8_t> StructToBytes(const T& obj) {
    Scratch scratch;
    Pack(obj, scratch);
    if (scratch.cut) Debug::LogError(std::string("StructToBytes: ") + StructFields<T>::Name + " is cut at 2048 bytes");
    // A cut structure is still returned, with its first 2048 bytes.
    return std::vector<uint8_t>(scratch.bytes.begin(), scratch.bytes.begin() + scratch.used);
  }

  // Missing when a field cannot be read: an unsupported type, or input too short for a scalar.
  template <DescribedStruct T>
  static std::optional<T> BytesToStruct(std::span<const uint8_t> bytes) {
    // Value-initialised, because Unpack leaves vectors of structures untouched. Input beyond the
    // last field is ignored.
    T obj{};
    size_t offset = 0;
    if (!Unpack(obj, bytes, offset)) return std::nullopt;
    return obj;
  }

  template <DescribedStruct T>
  static int32_t GetStructLength() {
    // The cache is keyed by this name, so two structures sharing a Name would also share the
    // length of whichever was measured first.
    const std::string name = StructFields<T>::Name;
    {
      std::lock_guard lock(s_lengthMutex);
      if (auto it = DicStructLength.find(name); it != DicStructLength.end()) return it->second;
    }
    // Computed with the mutex released: nested structures call GetStructLength again, and locking
    // a std::mutex twice on one thread is undefined. Two threads may both compute the length, but
    // they store the same value.
    const int32_t length = ComputeLength<T>();
    std::lock_guard lock(s_lengthMutex);
    DicStructLength[name] = length;
    return length;
  }

  template <class F>
  static constexpr int32_t GetArrayLengthByAttribute() {
    // Zero unless the field list gives a count, so an array field without one reads no elements
    // and takes no bytes.
    return F::pet;
  }

  static inline std::map<std::string, int32_t> DicStructLength;

 private:
  static inline std::mutex s_lengthMutex;

  struct Scratch {
    std::array<uint8_t, ScratchSize> bytes{};
    size_t used = 0;
    bool cut = false;
    void Put(const void* p, size_t n) {
      const size_t room = ScratchSize - used;
      // `used` never exceeds ScratchSize. What fits is still written, so the cut can fall in the
      // middle of an integer; later calls find no room and add nothing.
      if (n > room) {
        cut = true;
        n = room;
      }
      std::memcpy(bytes.data() + used, p, n);
      used += n;
    }
    template <class I>
    void PutInt(I v) {
      uint8_t b[sizeof(I)];
      // Made unsigned before the shift so that negatives keep their two's complement bytes:
      // int16_t -2 gives FE FF.
      for (size_t i = 0; i < sizeof(I); ++i) b[i] = static_cast<uint8_t>(static_cast<std::make_unsigned_t<I>>(v) >> (8 * i));
      Put(b, sizeof(I));
    }
  };

  template <class M>
  struct IsVector : std::false_type {};
  template <class E>
  struct IsVector<std::vector<E>> : std::true_type {
    using Element = E;
  };

  // The serializable scalar widths: Byte, Int16, UInt16, Int32, UInt32, Int64.
  template <class M>
  static constexpr bool IsScalar = std::is_same_v<M, uint8_t> || std::is_same_v<M, int16_t> ||
                                   std::is_same_v<M, uint16_t> || std::is_same_v<M, int32_t> ||
                                   std::is_same_v<M, uint32_t> || std::is_same_v<M, int64_t>;
  // uint64_t is accepted inside a vector but not as a field of its own, which ends in the error
  // branches below.
  template <class M>
  static constexpr bool IsArrayElement = IsScalar<M> || std::is_same_v<M, uint64_t>;

  // Besides naming types in log lines, the result is compared with fixed names in UnpackOne, so
  // changing a structure's Name can change what is logged there.
  template <class M>
  static const char* TypeName() {
    if constexpr (std::is_same_v<M, bool>) return "Boolean";
    else if constexpr (std::is_same_v<M, float>) return "Single";
    else if constexpr (std::is_same_v<M, double>) return "Double";
    else if constexpr (std::is_same_v<M, uint64_t>) return "UInt64";
    else if constexpr (std::is_same_v<M, char>) return "Char";
    else if constexpr (std::is_same_v<M, int8_t>) return "SByte";
    else if constexpr (DescribedStruct<M>) return StructFields<M>::Name;
    else return "Object";
  }

  // The comma fold runs left to right, which makes the order of the field list the order on the
  // wire.
  template <class T, class... F>
  static void PackFields(const T& obj, Scratch& s, FieldList<F...>) {
    (PackOne<T>(obj.*F::member, s), ...);
  }
  template <DescribedStruct T>
  static void Pack(const T& obj, Scratch& s) {
    PackFields(obj, s, typename StructFields<T>::Fields{});
  }
  template <class T, class M>
  static void PackOne(const M& v, Scratch& s) {
    if constexpr (IsScalar<M>) {
      s.PutInt(v);
    } else if constexpr (IsVector<M>::value) {
      using E = typename IsVector<M>::Element;
      if constexpr (std::is_same_v<E, uint8_t>) {
        // Bytes need no reordering, so the whole vector goes in with one copy.
        s.Put(v.data(), v.size());
      } else if constexpr (IsArrayElement<E>) {
        for (E e : v) s.PutInt(e);
      } else {
        // A vector of structures is not packed: a single zero byte takes the place of the whole
        // field, however many elements it has.
        Debug::LogError(std::string("打包错误！！！不能够使用结构体数组  type.Name:") + StructFields<T>::Name);
        s.PutInt(uint8_t{0});
      }
    } else if constexpr (DescribedStruct<M>) {
      Pack(v, s);
    } else {
      Debug::LogError(std::string(" 打包错误！！！！   type.Name:") + StructFields<T>::Name);
      s.PutInt(uint8_t{0});
    }
  }

  template <class I>
  static I GetInt(const uint8_t* p) {
    std::make_unsigned_t<I> v = 0;
    // Each byte is widened to the target width first: left as an int, the upper bytes of a 64-bit
    // value would be shifted by 32 or more, which is undefined.
    for (size_t i = 0; i < sizeof(I); ++i) v |= static_cast<std::make_unsigned_t<I>>(p[i]) << (8 * i);
    return static_cast<I>(v);
  }

  template <class T, class... F>
  static bool UnpackFields(T& obj, std::span<const uint8_t> in, size_t& offset, FieldList<F...>) {
    // The && fold stops at the first field that fails, leaving the later ones unread.
    return (UnpackOne<T, F>(obj.*F::member, in, offset) && ...);
  }
  template <DescribedStruct T>
  static bool Unpack(T& obj, std::span<const uint8_t> in, size_t& offset) {
    return UnpackFields(obj, in, offset, typename StructFields<T>::Fields{});
  }
  template <class T, class F, class M>
  static bool UnpackOne(M& v, std::span<const uint8_t> in, size_t& offset) {
    // An array moves `offset` by its full declared size even when the input is shorter, so
    // `offset` can lie past the end and a plain subtraction would wrap.
    const size_t left = offset < in.size() ? in.size() - offset : 0;
    if constexpr (IsScalar<M> || std::is_same_v<M, double>) {
      if (left < sizeof(M)) {
        Debug::LogError(" DataParse解析包的时候错误！！");
        return false;
      }
      if constexpr (std::is_same_v<M, double>) v = std::bit_cast<double>(GetInt<uint64_t>(in.data() + offset));
      else v = GetInt<M>(in.data() + offset);
      offset += sizeof(M);
      return true;
    } else if constexpr (IsVector<M>::value) {
      using E = typename IsVector<M>::Element;
      if constexpr (IsArrayElement<E>) {
        const size_t count = static_cast<size_t>(std::max<int32_t>(0, GetArrayLengthByAttribute<F>()));
        // Elements beyond the input stay zero.
        v.assign(count, E{});
        // With a count of 4, uint16_t elements and 5 bytes left, two elements are read, two stay
        // zero and `offset` moves by 8. A scalar after that finds nothing left and fails.
        const size_t present = std::min(count, left / sizeof(E));
        for (size_t i = 0; i < present; ++i) v[i] = GetInt<E>(in.data() + offset + i * sizeof(E));
        offset += count * sizeof(E);
        return true;
      } else {
        // The elements are skipped without moving `offset`, so the next field is read from the
        // same place, and unpacking still succeeds. The three names only suppress the log line.
        const std::string name = TypeName<E>();
        if (name != "BYTE_5" && name != "tagFishBaseCfgItem" && name != "RecordIterm")
          Debug::LogError(" DataParse解析包的时候错误！！  Name:" + name);
        return true;
      }
    } else if constexpr (DescribedStruct<M>) {
      const size_t length = static_cast<size_t>(GetStructLength<M>());
      size_t inner = 0;
      // The nested structure sees no more than its own declared length, counted from its own
      // offset 0. The start is clamped because a subspan beginning past the end is undefined.
      if (!Unpack(v, in.subspan(offset < in.size() ? offset : in.size(), std::min(length, left)), inner)) return false;
      // Moves by the declared length, whatever the inner walk consumed.
      offset += length;
      return true;
    } else {
      Debug::LogError(" DataParse解析包的时候错误！！");
      return false;
    }
  }

  template <class T, class... F>
  static int32_t LengthOfFields(FieldList<F...>) {
    // The trailing 0 gives an empty field list a length.
    return (FieldLength<T, F>() + ... + 0);
  }
  template <DescribedStruct T>
  static int32_t ComputeLength() {
    return LengthOfFields<T>(typename StructFields<T>::Fields{});
  }
  template <class T, class F>
  static int32_t FieldLength() {
    using M = std::remove_cvref_t<decltype(std::declval<T&>().*F::member)>;
    if constexpr (IsScalar<M> || std::is_same_v<M, double>) {
      return sizeof(M);
    } else if constexpr (IsVector<M>::value) {
      using E = typename IsVector<M>::Element;
      // Five uint16_t elements count as 10 bytes; for structures the count is multiplied by the
      // element's own cached length.
      if constexpr (IsArrayElement<E>) return GetArrayLengthByAttribute<F>() * static_cast<int32_t>(sizeof(E));
      else if constexpr (DescribedStruct<E>) return GetArrayLengthByAttribute<F>() * GetStructLength<E>();
      else return 0;
    } else if constexpr (DescribedStruct<M>) {
      return GetStructLength<M>();
    } else {
      Debug::LogError(std::string(" 获取类型的长度错误！！  type.Name:") + StructFields<T>::Name + "  fieldType.Name:" + TypeName<M>());
      return 0;
    }
  }
};
