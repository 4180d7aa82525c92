/*
 * Exercises TfrxWideStrings, a list of UTF-16 lines with attached objects, and the charset
 * conversions beside it. Text is split into lines, joined again, and sent through streams, files,
 * string lists and form properties, with Lines() turning a list into a vector for comparison.
 * Saving writes bare UTF-16 without a prefix, so LoadFromStream cannot recognise it again;
 * frxReadWideText is the counterpart that can.
 */
#include <vector>
#include "frxUnicodeUtils.h"

#include <windows.h>
#undef GetObject

#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "gtest.h"

namespace {
std::vector<WideString> Lines(const TfrxWideStrings& l) {
  std::vector<WideString> v;
  for (Integer i = 0; i < l.Count(); ++i) v.push_back(l.Get(i));
  return v;
}
}  // namespace

TEST(frxWideStrings, SplitsAndJoinsText) {
  // CR LF counts as one break, also with a U+2028 behind it, but LF CR counts as two. A break at
  // the end of the text opens no further line.
  struct Case {
    WideString text;
    std::vector<WideString> lines;
  } cases[] = {
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},
      {u"a\r\n", {u"a"}},
      {u"", {}},
      {u"\n\r", {u"", u""}},
      {u"a\rb\nc\u2028d", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n\u2028b", {u"a", u"b"}},
      {u"客户\r\n名称", {u"客户", u"名称"}},
  };
  TfrxWideStrings l;
  for (const auto& c : cases) {
    // One list serves all cases, so SetTextStr must drop the lines of the case before.
    l.SetTextStr(c.text);
    EXPECT_EQ(Lines(l), c.lines);
  }
  l.Clear();
  l.Add(u"a");
  l.Add(u"b");
  // The last line gets a break too, unlike in JoinedText.
  EXPECT_EQ(l.GetTextStr(), u"a\r\nb\r\n");
}

TEST(frxWideStrings, ListOperations) {
  TfrxWideStrings l;
  TObject tag;
  l.Add(u"x");
  l.AddObject(u"y", &tag);
  l.Insert(1, u"Y");  // replaces, keeps the object
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Get(1), u"Y");
  EXPECT_EQ(l.GetObject(1), &tag);
  l.Insert(2, u"z");  // appends
  EXPECT_EQ(l.Count(), 3);
  // With three lines the valid positions are 0 to 3, so these are the nearest ones outside.
  for (Integer bad : {-1, 4}) {
    try {
      l.Insert(bad, u"w");
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Wide String Out of Bounds");
    }
  }
  EXPECT_EQ(l.Count(), 3);
  // Reading outside the list gives an empty text or a null object, and PutObject there does
  // nothing; Delete does raise an error.
  EXPECT_EQ(l.Get(-1), u"");
  EXPECT_EQ(l.Get(3), u"");
  EXPECT_EQ(l.GetObject(3), nullptr);
  l.PutObject(7, &tag);
  EXPECT_EQ(l.IndexOf(u"Y"), 1);
  EXPECT_EQ(l.IndexOf(u"y"), -1);
  l.Delete(0);
  EXPECT_EQ(l.Get(0), u"Y");
  EXPECT_THROW(l.Delete(5), EListError);
}

TEST(frxWideStrings, StreamsAndFiles) {
  TfrxWideStrings l;
  l.SetTextStr(u"第一行\r\nline 2");
  TMemoryStream m;
  l.SaveToStream(&m);
  EXPECT_EQ(m.Size(), Int64(l.GetTextStr().size() * 2));  // no FF FE
  // Read back without the prefix, the bytes are taken as 8-bit text.
  m.SetPosition(0);
  TfrxWideStrings back;
  back.LoadFromStream(&m);
  EXPECT_NE(Lines(back), Lines(l));

  // The lengths are explicit because the bytes contain zeros. After the FF FE prefix, 2D 4E is
  // U+4E2D in little-endian order.
  TStringStream bom(std::string("\xff\xfe", 2) + std::string("a\0\r\0\n\0\x2d\x4e", 8));
  back.LoadFromStream(&bom);
  EXPECT_EQ(Lines(back), (std::vector<WideString>{u"a", u"中"}));
  TStringStream utf8("中文\nb");
  back.LoadFromStream(&utf8);
  EXPECT_EQ(Lines(back), (std::vector<WideString>{u"中文", u"b"}));
  TStringStream two(std::string("\xff\xfe", 2));
  back.LoadFromStream(&two);  // two bytes or fewer: 8-bit text
  EXPECT_EQ(back.Count(), 1);

  m.SetPosition(0);
  // This reader takes the bytes as UTF-16 without looking for a prefix, so it restores what
  // SaveToStream wrote.
  frxReadWideText(&back, &m);
  EXPECT_EQ(Lines(back), Lines(l));

  char16_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, reinterpret_cast<LPWSTR>(dir));
  String file;
  for (const char16_t* p = dir; *p; ++p) file += char(*p);
  file += "frxwide_test.txt";
  l.SaveToFile(file);
  TfrxWideStrings f;
  f.LoadFromFile(file);  // no prefix: read as 8-bit text, as the bytes are
  EXPECT_NE(Lines(f), Lines(l));
  EXPECT_EQ(f.Get(0).substr(0, 2), u",{");  // 第 is 2C 7B in UTF-16LE
  DeleteFileA(file.c_str());
}

TEST(frxWideStrings, AssignsWithStringLists) {
  TStringList s;
  TObject tag;
  s.Add("甲");
  s.AddObject("乙", &tag);
  TfrxWideStrings w;
  w.Assign(&s);
  EXPECT_EQ(Lines(w), (std::vector<WideString>{u"甲", u"乙"}));
  EXPECT_EQ(w.GetObject(1), &tag);
  // Two UTF-16 units here must become one four-byte UTF-8 character in the string list, not two
  // broken halves.
  w.Add(u"\U0001F600");
  TStringList back;
  back.Assign(&w);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Strings(2), "\U0001F600");
  EXPECT_EQ(back.Objects(1), &tag);
  TfrxWideStrings copy;
  copy.Assign(&w);
  EXPECT_EQ(Lines(copy), Lines(w));
  EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(frxWideStrings, CharsetsAndCodePages) {
  EXPECT_EQ(frxCharsetToLocale(134), 2052u);
  EXPECT_EQ(frxCharsetToLocale(204), 1049u);
  // Charset 0 follows the running thread, so the expected value is asked for instead of written
  // down.
  EXPECT_EQ(frxCharsetToLocale(0), GetThreadLocale());
  EXPECT_EQ(frxCharsetToCodePage(134), 936u);
  EXPECT_EQ(frxCharsetToCodePage(0), 1252u);
  EXPECT_EQ(frxCharsetToCodePage(1), 65001u);
  EXPECT_EQ(frxCharsetToCodePage(77), 2u);
  EXPECT_EQ(frxCharsetToCodePage(255), 1u);
  EXPECT_THROW(frxCharsetToCodePage(99), EOSError);

  // The same four bytes are code page 936 text under charset 134; without a charset, 8-bit text is
  // taken as UTF-8.
  EXPECT_EQ(frxAnsiToWide("\xd6\xd0\xce\xc4", 134), u"中文");
  EXPECT_EQ(frxWideToAnsi(u"中文", 0, 936), "\xd6\xd0\xce\xc4");
  EXPECT_EQ(frxAnsiToWide("中文"), u"中文");  // the program's own 8-bit text
  EXPECT_EQ(frxWideToAnsi(u"中文"), "中文");
  EXPECT_EQ(frxAnsiToWide(""), u"");
}

TEST(frxWideStrings, FormResourceProperties) {
  TfrxWideStrings l;
  l.SetTextStr(u"客户\r\n\U0001F600 x");
  TMemoryStream m;
  {
    TWriter w(&m);
    l.DefineProperties(&w);  // writes "UTF8"
    TfrxWideStrings empty;
    empty.DefineProperties(&w);  // an empty list writes nothing
    // Written by hand, this is the other form a list can be read from: a property named Strings
    // holding 8-bit texts.
    w.WriteStr("Strings");
    w.WriteListBegin();
    w.WriteString("旧");
    w.WriteListEnd();
  }
  m.SetPosition(0);
  TReader r(&m);
  TfrxWideStrings a, b;
  // Reading a property must replace the existing lines, not append to them.
  a.Add(u"old");
  r.ReadProperty(&a);
  EXPECT_EQ(Lines(a), Lines(l));
  // Properties are read in stream order. Had the empty list written anything, it would arrive here
  // in place of Strings.
  r.ReadProperty(&b);
  EXPECT_EQ(Lines(b), (std::vector<WideString>{u"旧"}));
}

TEST(frxWideStrings, JoinedTextPutsLineBreaksBetweenLinesOnly) {
  struct Case {
    std::vector<WideString> lines;
    WideString text;
  };
  const Case cases[] = {
      {{}, u""}, {{u"a"}, u"a"}, {{u"a", u""}, u"a\r\n"}, {{u"", u"b"}, u"\r\nb"}, {{u"甲", u"乙", u"丙"}, u"甲\r\n乙\r\n丙"},
  };
  for (const Case& c : cases) {
    TfrxWideStrings list;
    for (const WideString& l : c.lines) list.Add(l);
    EXPECT_EQ(list.JoinedText(), c.text) << c.lines.size();
  }
}
