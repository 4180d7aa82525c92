/*
 * Checks string lists: sorted adding and searching, name and value lines, conversion to and from
 * delimited and line text, change events, and the objects attached to items. The tables run each
 * case on a fresh list and compare its lines through ListLines. Settings such as sorting, case
 * sensitivity or the separator act on the calls that follow them on the same list, so the order of
 * lines within a test matters.
 */
#include "Strings.h"
#include "Streams.h"
#include "gtest.h"

namespace {

std::vector<String> ListLines(const TStrings& s) {
  std::vector<String> v;
  for (Integer i = 0; i < s.Count(); ++i) v.push_back(s[i]);
  return v;
}

using V = std::vector<String>;

}  // namespace

TEST(TStringList, SortedAddHonoursDuplicates) {
  struct Case {
    TDuplicates dup;
    V expected;
    Integer secondBIndex;
  };
  // With dupIgnore, adding B finds b at 1, returns that index and keeps the old spelling. With
  // dupAccept, B is put in at 1, in front of its equal.
  for (const Case& c : {Case{dupIgnore, {"a", "b", "c"}, 1}, Case{dupAccept, {"a", "B", "b", "c"}, 1}}) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.dup);
    EXPECT_EQ(list.Add("c"), 0);
    // Add returns where the string went: a goes before c and gets 0, then b goes between them and
    // gets 1.
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list.Add("B"), c.secondBIndex) << c.dup;  // equal ignoring case
    EXPECT_EQ(ListLines(list), c.expected) << c.dup;
  }
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  list.Add("x");
  try {
    list.Add("X");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  // The refused string must not stay in the list.
  EXPECT_EQ(list.Count(), 1);
}

TEST(TStringList, FindAnswersPositionOrInsertionPoint) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "apple", "fig", "kiwi"}) list.Add(s);
  Integer index = -1;
  EXPECT_TRUE(list.Find("KIWI", index));
  EXPECT_EQ(index, 2);
  // The order is apple, fig, kiwi, pear. On a miss index is the place where the string would go:
  // grape before kiwi at 2, zucchini after the last at 4. That equals Count, so after a miss index
  // may not name an item.
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("zucchini", index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(list.IndexOf("Fig"), 1);
  EXPECT_EQ(list.IndexOf("grape"), -1);

  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("Fig"), -1);
  EXPECT_EQ(list.IndexOf("fig"), 1);
}

TEST(TStringList, SortedListRefusesPositionalEdits) {
  TStringList list;
  list.Add("b");
  list.Add("a");
  // Turning sorting on also orders the items already there.
  list.SetSorted(true);
  EXPECT_EQ(ListLines(list), (V{"a", "b"}));
  // Putting a string at a chosen index could break the order that Find relies on, so both calls
  // raise and leave the list alone.
  EXPECT_THROW(list.Insert(0, "c"), EStringListError);
  EXPECT_THROW(list.SetStrings(0, "z"), EStringListError);
  EXPECT_EQ(ListLines(list), (V{"a", "b"}));
  // An unknown name is still added in order through Values.
  list.SetValues("0", "x");
  EXPECT_EQ(ListLines(list), (V{"0=x", "a", "b"}));
}

TEST(TStringList, IndexErrorsNameTheIndex) {
  TStringList list;
  list.Add("a");
  struct Case {
    std::function<void()> op;
    const char* message;
  };
  // The list has one item, so 0 is the only valid index. Insert is tried with 2 because 1 is the
  // end of the list, where a string may still go. Exchange names the index that is out of range,
  // not the valid 0.
  for (const Case& c : {Case{[&] { list.Strings(1); }, "List index out of bounds (1)"},
                        Case{[&] { list.Delete(-1); }, "List index out of bounds (-1)"},
                        Case{[&] { list.Objects(3); }, "List index out of bounds (3)"},
                        Case{[&] { list.Insert(2, "x"); }, "List index out of bounds (2)"},
                        Case{[&] { list.Exchange(0, 1); }, "List index out of bounds (1)"}}) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(TStringList, NamesAndValues) {
  TStringList list;
  list.SetText("Host=localhost\nPort=8080\nflag\n=empty name\nPath=a=b\n");
  EXPECT_EQ(list.Names(0), "Host");
  // A line without a separator has no name; the whole line is not taken for one.
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("host"), "localhost");   // names ignore case
  EXPECT_EQ(list.Values("Path"), "a=b");         // the first separator splits
  EXPECT_EQ(list.Values("flag"), "");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");         // no separator: no value
  EXPECT_EQ(list.ValueFromIndex(4), "a=b");
  EXPECT_EQ(list.IndexOfName("PORT"), 1);

  list.SetValues("Port", "9090");                // replaces in place
  list.SetValues("User", "张三");                 // appends
  // An empty value removes the line, so the later ones move down and Port is at index 0 from here
  // on.
  list.SetValues("Host", "");                    // deletes
  EXPECT_EQ(ListLines(list), (V{"Port=9090", "flag", "=empty name", "Path=a=b", "User=张三"}));
  list.SetValueFromIndex(0, "1");
  EXPECT_EQ(list[0], "Port=1");

  list.SetNameValueSeparator(':');
  list.Clear();
  list.Add("名称:值");
  EXPECT_EQ(list.Values("名称"), "值");
}

TEST(TStrings, CommaTextQuotesWhatNeedsIt) {
  struct Case {
    V items;
    String text;
  };
  // An empty list gives empty text, so a list of one empty string is written as "" to be told from
  // it; beside other items the commas show an empty one. Blanks, tabs, commas and quotes make an
  // item quoted, and a quote inside is doubled.
  for (const Case& c : {Case{{}, ""},
                        Case{{""}, "\"\""},
                        Case{{"a", "b"}, "a,b"},
                        Case{{"a b", "c"}, "\"a b\",c"},
                        Case{{"x,y", "say \"hi\""}, "\"x,y\",\"say \"\"hi\"\"\""},
                        Case{{"a", "", "b"}, "a,,b"},
                        Case{{"a", ""}, "a,"},
                        Case{{"甲 乙", "丙"}, "\"甲 乙\",丙"},
                        Case{{"tab\there"}, "\"tab\there\""}}) {
    TStringList list;
    for (auto& s : c.items) list.Add(s);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(ListLines(back), c.items) << c.text;
  }
}

TEST(TStrings, CommaTextParsingSplitsAtBlanksOutsideQuotes) {
  struct Case {
    String text;
    V items;
  };
  // Blanks outside quotes part items, but blanks around a comma add none. An unclosed quote runs
  // to the end of the text, and text right after a closing quote starts a new item. A comma at the
  // end adds an empty item, so "a,," gives three.
  for (const Case& c : {Case{"a b,c", {"a", "b", "c"}},
                        Case{"  a ,  b  ", {"a", "b"}},
                        Case{"\"unterminated, quote", {"unterminated, quote"}},
                        Case{"\"ab\"cd,e", {"ab", "cd", "e"}},
                        Case{",", {"", ""}},
                        Case{"a,,", {"a", "", ""}}}) {
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(ListLines(list), c.items) << c.text;
  }
}

TEST(TStrings, DelimitedTextUsesDelimiterAndQuoteChar) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  // Inside quotes the delimiter is plain text and a doubled quote stands for one, so 'it''s' reads
  // as it's.
  list.SetDelimitedText("a;'b;c';'it''s'");
  EXPECT_EQ(ListLines(list), (V{"a", "b;c", "it's"}));
  EXPECT_EQ(list.DelimitedText(), "a;'b;c';'it''s'");
  EXPECT_EQ(list.CommaText(), "a,b;c,it's");  // CommaText keeps ',' and '"'
}

TEST(TStrings, TextSplitsEveryLineBreakKind) {
  struct Case {
    String text;
    V lines;
  };
  // CRLF, a lone CR and a lone LF each count as one break: a\r\r\nb is CR, then CRLF, with an
  // empty line between. A break at the end closes the last line and does not start another.
  for (const Case& c : {Case{"", {}},
                        Case{"a", {"a"}},
                        Case{"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                        Case{"a\r\n", {"a"}},
                        Case{"\r\n", {""}},
                        Case{"a\n\nb", {"a", "", "b"}},
                        Case{"a\r\r\nb", {"a", "", "b"}}}) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(ListLines(list), c.lines);
  }
  TStringList list;
  list.SetText("x\ny");
  // Every line gets a break, the last one too, whatever the text that was set ended with.
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
  list.SetLineBreak("\n");
  EXPECT_EQ(list.Text(), "x\ny\n");
}

TEST(TStrings, StreamsDropByteOrderMark) {
  TStringStream in("\xEF\xBB\xBF第一行\r\nsecond\n");
  TStringList list;
  list.LoadFromStream(&in);
  EXPECT_EQ(ListLines(list), (V{"第一行", "second"}));
  TStringStream out;
  list.SaveToStream(&out);
  // Saving writes no mark, and the bare LF after second has become CRLF.
  EXPECT_EQ(out.DataString(), "第一行\r\nsecond\r\n");
}

TEST(TStringList, ChangeEventsFireOncePerUpdateGroup) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changing;
  };
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  // Update groups nest. The first EndUpdate closes only the inner one and reports nothing; the
  // second reports the Add and the Delete as one change.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changed, 1);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  // Replacing the whole content counts as one change, not one for each item.
  list.SetCommaText("x,y,z");
  EXPECT_EQ(changed, 3);
  list.EndUpdate();  // unbalanced: ignored
  // Must still be reported, which shows that the extra EndUpdate did not upset the nesting count.
  list.Add("w");
  EXPECT_EQ(changed, 4);
}

TEST(TStringList, AssignCopiesStringsAndObjects) {
  // Declared before the lists, so they outlive them. The lists are made without ownership and must
  // not delete these stack objects.
  TObject o1, o2;
  TStringList a, b;
  a.AddObject("one", &o1);
  a.AddObject("two", &o2);
  b.Add("old");
  b.Assign(&a);
  EXPECT_TRUE(b.Equals(&a));
  // The pointers are copied, not the objects, so both lists refer to the same two.
  EXPECT_EQ(b.Objects(1), &o2);
  EXPECT_EQ(b.IndexOfObject(&o1), 0);
  // An object moves along with its string. The order counts for Equals, so the lists differ
  // afterwards.
  b.Move(0, 1);
  EXPECT_EQ(ListLines(b), (V{"two", "one"}));
  EXPECT_EQ(b.Objects(1), &o1);
  EXPECT_FALSE(b.Equals(&a));
  try {
    b.Assign(nullptr);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
  }
}

TEST(TStringList, CustomSortOrdersAnUnsortedList) {
  TStringList list;
  list.SetCommaText("ccc,a,bb");
  // The comparison gets indexes, not strings, and a negative result puts i first. The sizes are
  // cast before subtracting because 1 - 3 in an unsigned type would wrap instead of giving -2.
  list.CustomSort([](TStringList* l, Integer i, Integer j) {
    return static_cast<int>(l->Strings(i).size()) - static_cast<int>(l->Strings(j).size());
  });
  EXPECT_EQ(ListLines(list), (V{"a", "bb", "ccc"}));
}

TEST(TStringList, OwnsObjectsDeletesThem) {
  // Static, since a local struct's methods cannot use an automatic variable of the function around
  // it.
  static int alive = 0;
  struct TCounted : TObject {
    TCounted() { ++alive; }
    ~TCounted() override { --alive; }
  };
  {
    // With true the list owns its objects: Delete, Clear and the destructor each have to free
    // them.
    TStringList list(true);
    list.AddObject("a", new TCounted);
    list.AddObject("b", new TCounted);
    list.AddObject("c", new TCounted);
    list.Delete(0);
    EXPECT_EQ(alive, 2);
    list.Clear();
    EXPECT_EQ(alive, 0);
    // Still in the list when the scope ends, so only the destructor can bring the count back to 0.
    list.AddObject("d", new TCounted);
  }
  EXPECT_EQ(alive, 0);
}

TEST(TStringList, SortsChineseNamesInPinyinOrder) {
  TStringList list;
  list.SetCommaText("张三,Wang,李四,王五,apple");
  list.SetSorted(true);
  // Latin text comes first, ignoring case, then the names by their sound: li, wang, zhang. By code
  // point 张 (U+5F20) would come before 李 (U+674E) and 王 (U+738B).
  EXPECT_EQ(ListLines(list), (V{"apple", "Wang", "李四", "王五", "张三"}));
  Integer index;
  EXPECT_TRUE(list.Find("王五", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("刘", index));  // liu: between li and wang
  EXPECT_EQ(index, 3);
}
