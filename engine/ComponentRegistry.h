#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln {

// A field value as scene files and --set give it.
using FieldValue = std::variant<bool, double, std::string>;

// Converts a field value to the member's type; false when it does not fit.
bool ConvertField(const FieldValue& value, bool& out);
bool ConvertField(const FieldValue& value, int& out);
bool ConvertField(const FieldValue& value, int64_t& out);
bool ConvertField(const FieldValue& value, float& out);
bool ConvertField(const FieldValue& value, double& out);
bool ConvertField(const FieldValue& value, std::string& out);

struct ComponentType {
  using FieldSetter = std::function<bool(Component&, const FieldValue&)>;
  using Method = std::function<void(Component&, std::string_view)>;
  using FieldCopier = std::function<void(const Component& from, Component& to)>;
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::map<std::string, FieldSetter, std::less<>> fields;
  // What a copy of a node carries over: every registered field, member by member.
  std::vector<FieldCopier> copiers;
  std::map<std::string, Method, std::less<>> methods;
};

// Every component class that scenes, --set, Invoke or platform messages name joins this registry.
class ComponentRegistry {
 public:
  static ComponentRegistry& Instance();

  template <class T>
  class Builder {
   public:
    explicit Builder(ComponentType& type) : m_type(type) {}
    // Members of T's bases count as T's own.
    template <class M, class B>
      requires std::is_base_of_v<B, T>
    Builder& Field(std::string name, M B::*member) {
      m_type.fields[std::move(name)] = [member](Component& c, const FieldValue& v) {
        return ConvertField(v, static_cast<T&>(c).*member);
      };
      m_type.copiers.push_back([member](const Component& from, Component& to) {
        static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
      });
      return *this;
    }
    // A field that is part of a member (a vector's x): `access` takes a T& or a const T& and returns a
    // reference to it, for example [](auto& w) -> auto& { return w.pivot.x; }.
    template <class F>
      requires(!std::is_member_pointer_v<F> && std::is_invocable_v<F, T&>)
    Builder& Field(std::string name, F access) {
      m_type.fields[std::move(name)] = [access](Component& c, const FieldValue& v) {
        return ConvertField(v, access(static_cast<T&>(c)));
      };
      m_type.copiers.push_back([access](const Component& from, Component& to) {
        access(static_cast<T&>(to)) = access(static_cast<const T&>(from));
      });
      return *this;
    }
    template <class B>
      requires std::is_base_of_v<B, T>
    Builder& Method(std::string name, void (B::*method)()) {
      m_type.methods[std::move(name)] = [method](Component& c, std::string_view) { (static_cast<T&>(c).*method)(); };
      return *this;
    }
    template <class B>
      requires std::is_base_of_v<B, T>
    Builder& Method(std::string name, void (B::*method)(const std::string&)) {
      m_type.methods[std::move(name)] = [method](Component& c, std::string_view text) {
        (static_cast<T&>(c).*method)(std::string(text));
      };
      return *this;
    }

   private:
    ComponentType& m_type;
  };

  // Registers T under its script-visible name; registering again returns the same entry.
  template <class T>
  Builder<T> Register(std::string name) {
    ComponentType& type = Add(name, typeid(T));
    if constexpr (std::is_default_constructible_v<T>) type.create = [] { return std::make_unique<T>(); };
    return Builder<T>(type);
  }

  const ComponentType* Find(std::string_view name) const;

  // A field value that every component of the type gets just before its Awake, over what a scene set.
  void SetFieldOverride(const std::string& type, const std::string& field, FieldValue value);
  // Forgets the type's field values given so far (an embedder starting another app, a test's own values).
  void ClearFieldOverrides(const std::string& type) { m_overrides.erase(type); }
  void ApplyOverrides(Component& component) const;

  const ComponentType* Find(const Component& component) const;
  const ComponentType* Find(std::type_index type) const;
  const ComponentType::Method* FindMethod(const Component& component, std::string_view method) const;

 private:
  ComponentType& Add(const std::string& name, std::type_index type);
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> m_byName;
  std::unordered_map<std::type_index, ComponentType*> m_byType;
  std::map<std::string, std::vector<std::pair<std::string, FieldValue>>, std::less<>> m_overrides;
};

}  // namespace kiln
