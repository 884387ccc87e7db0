/*
 * Drives ByteBuffer from Lua and compares the text that ScriptHost returns, which starts with
 * "ok:" and the result or with "error:" and the message. Scripts usually write into one buffer,
 * take its content with ToBytes and build a second buffer from it for reading. Further tests
 * compare the aliases with the methods they stand for, check that bad calls end as Lua errors, and
 * run CopyValue on plain tables. Globals set by one Run stay for the next one within a test, but
 * every test has its own host.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ShellFixture.h"
#include "tests/support/LogCapture.h"

namespace corvid::test {
namespace {

class ByteBufferScriptTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no script runs on a host that did
  // not start.
  void SetUp() override { ASSERT_TRUE(host.Start()); }
  // Declared before host, so the capture is in place before the host is built and is destroyed
  // after it.
  LogCapture log;
  ScriptHost host;
};

TEST_F(ByteBufferScriptTest, BuildsABodyAndReadsItBack) {
  // The fields take 2 + 4 + 8 + 4 + 8 + 1 + 8 + 2 = 37 bytes. The writer's counter leaves out the
  // two-byte prefix of "hi" and gives 35, while the reader counts that prefix and gives 37.
  EXPECT_EQ(host.Run(R"(
    local w = Corvid.ByteBuffer.New()
    w:pushword(513) w:pushint(-7) w:pushscore(-1) w:pushstring("hi") w:pushstring("ok", 4)
    w:pushbool(true) w:pushdouble(0.5) w:WriteBytes("\0\1")
    local bytes = w:ToBytes()
    local r = Corvid.ByteBuffer(bytes)
    local out = {r:readword(), r:readint(), r:readscore(), r:readstring(), r:readstring(8),
                 tostring(r:readbool()), r:readdouble(), #r:ReadBytes(2)}
    return table.concat(out, ",") .. ";" .. #bytes .. ";" .. w:getlen() .. ";" .. r:getcurlen()
  )"), "ok:513,-7,-1,hi,ok,true,0.5,2;37;35;37");
}

TEST_F(ByteBufferScriptTest, ScoreComesBackAsText) {
  // A Lua number would round 64-bit values beyond 2^53, while text keeps every digit. The type is
  // string even for a small value such as -1.
  EXPECT_EQ(host.Run(R"(
    local w = Corvid.ByteBuffer.New() w:WriteInt64(-1)
    local v = Corvid.ByteBuffer.New(w:ToBytes()):ReadInt64()
    return type(v) .. ":" .. v)"), "ok:string:-1");
}

// Each alias writes the bytes and counts of its name and reads back what its name reads.
TEST_F(ByteBufferScriptTest, AliasesBehaveLikeTheirNames) {
  // A row holds the alias and the reference method for writing, the same pair for reading, and the
  // value. check compares bytes and written length first, then the value and the length read. The
  // last comparison goes through tostring because ReadInt64 returns text, so "-9" has to match the
  // number -9. cases and check are globals so that the later Run calls can find them.
  ASSERT_EQ(host.Run(R"(
    cases = {
      {"pushbyte", "WriteByte", "readbyte", "ReadByte", 200},
      {"pushbool", "WriteBool", "readbool", "ReadBool", true},
      {"pushword", "WriteUInt16", "readword", "ReadUInt16", 65535},
      {"pushshort", "WriteShort", "readshort", "ReadShort", 32767},
      {"WriteShort", "WriteUInt16", "ReadShort", "ReadInt16", 1234},
      {"pushdword", "WriteUInt32", "readdword", "ReadUInt32", 4294967295},
      {"pushint", "WriteInt32", "readint", "ReadInt32", -5},
      {"WriteInt", "WriteInt32", "ReadInt", "ReadInt32", -6},
      {"pushscore", "WriteInt64", "readscore", "ReadInt64", -9},
      {"WriteLong", "WriteInt64", "ReadLong", "ReadLong", 123456789012},
      {"pushfloat", "WriteSingle", "readfloat", "ReadSingle", 0.25},
      {"WriteFloat", "WriteSingle", "ReadFloat", "ReadSingle", -1.5},
      {"pushdouble", "WriteDouble", "readdouble", "ReadDouble", 1e300},
      {"pushstring", "WriteString", "readstring", "ReadString", "text"},
    }
    function check(c)
      local a, b = Corvid.ByteBuffer.New(), Corvid.ByteBuffer.New()
      a[c[1]](a, c[5]) b[c[2]](b, c[5])
      if a:ToBytes() ~= b:ToBytes() or a:getLength() ~= b:getLength() then return "write differs" end
      local ra, rb = Corvid.ByteBuffer.New(a:ToBytes()), Corvid.ByteBuffer.New(b:ToBytes())
      local va, vb = ra[c[3]](ra), rb[c[4]](rb)
      if va ~= vb or ra:getCurReadLength() ~= rb:getCurReadLength() then return "read differs" end
      if tostring(va) ~= tostring(c[5]) then return "value " .. tostring(va) end
      return "same"
    end
    return #cases)"), "ok:14");
  // Lua rows start at 1, and the bound 14 is the row count asserted just above; a new row needs
  // both changed.
  for (int i = 1; i <= 14; ++i) {
    const std::string index = std::to_string(i);
    EXPECT_EQ(host.Run("return check(cases[" + index + "])"), "ok:same") << host.Run("return cases[" + index + "][1]");
  }
  // The setters change only the counters: after setLength(3) ToBytes still gives all 8 bytes, so
  // readstring(8) finds "abc". The digits 3232 are the two counters, each read through both of its
  // getters.
  EXPECT_EQ(host.Run(R"(
    local w = Corvid.ByteBuffer.New() w:pushstring("abc", 4) w:setLength(3) w:setCurReadLength(2)
    local r = Corvid.ByteBuffer.New(w:ToBytes())
    return r:readstring(8) .. w:getlen() .. w:getcurlen() .. w:getLength() .. w:getCurReadLength())"), "ok:abc3232");
}

TEST_F(ByteBufferScriptTest, BadCallsRaiseLuaErrors) {
  struct Case {
    const char* code;
    const char* error;
  };
  // The doubled backslashes leave the escape to Lua, so '\\1' becomes a single byte of value 1.
  // Calling WriteInt with a dot passes 5 in the place of the buffer.
  const Case cases[] = {
      {"Corvid.ByteBuffer.New():WriteInt('x')", "number expected"},
      {"Corvid.ByteBuffer.New():WriteInt()", "number expected"},
      {"Corvid.ByteBuffer.New():WriteByte(256)", "number out of range"},
      {"Corvid.ByteBuffer.New():pushword(-1)", "number out of range"},
      {"Corvid.ByteBuffer.New().WriteInt(5)", "Corvid.ByteBuffer expected"},
      {"Corvid.ByteBuffer.New():pushbool()", "value expected"},
      {"Corvid.ByteBuffer.WriteBool(nil, true)", "Corvid.ByteBuffer expected"},
      {"Corvid.ByteBuffer.New():WriteString()", "no overload of 'WriteString'"},
      {"Corvid.ByteBuffer.New():WriteString('a', 1, 2)", "no overload of 'WriteString'"},
      {"Corvid.ByteBuffer.New():WriteString('a', -1)", "must not be negative"},
      {"Corvid.ByteBuffer.New({})", "string expected"},
      {"Corvid.ByteBuffer.New():ReadInt()", "read past the end of the buffer"},
      {"Corvid.ByteBuffer.New('\\1'):ReadUInt16()", "read past the end of the buffer"},
      {"Corvid.ByteBuffer.New('\\9\\0\\0\\0'):ReadBytes()", "read past the end of the buffer"},
      {"Corvid.ByteBuffer.New('ab'):WriteByte(1)", "cannot write to a received buffer"},
      {"local b = Corvid.ByteBuffer.New() b:Close() return b:ToBytes()", "the buffer is closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string out = host.Run(c.code);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("error:", 0), 0u) << out;
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
  }
  // The state is still usable after all of them.
  EXPECT_EQ(host.Run("local r = Corvid.ByteBuffer.New('\\5') return r:ReadByte()"), "ok:5");
  // A fixed-length read that does not fit gives empty text, where the other reads raise.
  EXPECT_EQ(host.Run("return Corvid.ByteBuffer.New('a'):ReadString(4)"), "ok:");
  // A missing body makes a write-mode buffer.
  EXPECT_EQ(host.Run("local b = Corvid.ByteBuffer.New(nil) b:WriteByte(65) return b:ToBytes()"), "ok:A");
}

TEST_F(ByteBufferScriptTest, CopyValueCopiesSameNamedMembersOnly) {
  // The first call copies a = 1 and does not create b in the target; the second, made as a method,
  // sets c to 9. That gives "1", "9" and "nil".
  EXPECT_EQ(host.Run(R"(
    local origin, target = {a = 1, b = 2}, {a = 0, c = 3}
    Corvid.ByteBuffer.CopyValue(origin, target)
    Corvid.ByteBuffer.New():CopyValue({c = 9}, target)
    return target.a .. target.c .. tostring(target.b))"), "ok:19nil");
  // Every pair compared is logged: 2 x 2, then 2 x 1.
  EXPECT_EQ(log.Count("CopyValue properties name "), 6u) << log.Dump();
  // Pairs whose names differ are logged too. Only origin has a b, so this line can come from the
  // first call alone, with the target's name in front.
  EXPECT_EQ(log.Count("CopyValue properties name a fields name b"), 1u) << log.Dump();
  EXPECT_NE(host.Run("Corvid.ByteBuffer.CopyValue({})").find("value expected"), std::string::npos);
}

}  // namespace
}  // namespace corvid::test
