/*
 * Checks, with gtest, the escaping helpers, the element tree and the document reader and writer
 * declared in frxXML.h. The helper tests run tables of input and expected text. The document tests
 * build a tree or parse one from text, then compare the tree or the bytes of a save with exact
 * strings, so a change in spacing, attribute order or escape form fails here. The later tests move
 * pages out with UnloadItem and back with LoadItem, and save in between to see that the output
 * does not depend on where a page is held.
 */
#include "frxXML.h"

#include <cfloat>

#include <windows.h>
#undef GetProp
#undef SetProp

#include <memory>

#include "SysUtils.h"
#include "Currency.h"
#include "DateUtils.h"
#include "Streams.h"
#include "Variant.h"
#include "gtest.h"

namespace {

String Save(TfrxXMLDocument& doc) {
  TStringStream s;
  doc.SaveToStream(&s);
  return s.DataString();
}

// The stream lives on the stack, so this helper suits only whole loads. A partial load keeps its
// stream for later page reads and needs one made with new.
void Load(TfrxXMLDocument& doc, const String& text) {
  TStringStream s(text);
  doc.LoadFromStream(&s);
}

// Ends without a line break, because the writer puts one after the declaration only when it
// indents. It serves both as input and as expected output.
const String kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

}  // namespace

// Escaping works byte by byte: the pair B0 A1 is not valid UTF-8 and still passes unchanged. An
// entity "&quot;" already in the text counts as one quote and becomes "&#34;", while "&amp;" gets
// no such treatment and its ampersand is escaped again.
TEST(frxXMLEscape, EscapesTheSixBytesAndNothingElse) {
  struct Case {
    String in, out;
  } cases[] = {
      {"a&b", "a&#38;b"},
      {"say \"hi\"", "say &#34;hi&#34;"},
      {"<tag>", "&#60;tag&#62;"},
      {"l1\r\nl2", "l1&#13;&#10;l2"},
      {"&quot;", "&#34;"},
      {"x&quot;y&amp;", "x&#34;y&#38;amp;"},
      {"\t'", "\t'"},
      {"\xB0\xA1 中文", "\xB0\xA1 中文"},
      // Long texts go the same way as short ones.
      {String(40, 'x') + "&" + String(40, 'y'), String(40, 'x') + "&#38;" + String(40, 'y')},
  };
  for (const auto& c : cases) EXPECT_EQ(frxEscapeXMLText(c.in), c.out) << c.in;
  // Shows the price of that exception: the six characters "&quot;" do not survive the round trip.
  // They are escaped to "&#34;", which reads back as a single quote mark.
  EXPECT_EQ(frxUnescapeXMLText(frxEscapeXMLText("&quot;")), "\"");
}

// Named entities match by exact case, and a name outside the known ones stays as text, "&apos;"
// included. The text is decoded in one pass: "&amp;lt;" gives "&lt;", and that result is not
// decoded again to "<".
TEST(frxXMLEscape, Unescapes) {
  struct Case {
    String in, out;
  } cases[] = {
      {"&#65;", "A"},      {"&amp;", "&"},       {"&lt;&gt;", "<>"},   {"&quot;", "\""},
      {"&foo;", "&foo;"},  {"a&", "a&"},         {"&amp;lt;", "&lt;"},
      {"&apos;", "&apos;"}, {"&AMP;", "&AMP;"},  {"&#", "&#"},
      // A reference without its ";" stays text.
      {"&#65 rest", "&#65 rest"}, {"中&#38;文", "中&文"},
      // References name Unicode characters, in decimal or hexadecimal,
      // beyond the BMP too; they come out in UTF-8.
      {"&#300;", "Ĭ"},     {"&#176;", "°"},      {"&#x41;&#x4e2D;", "A中"}, {"&#20013;", "中"},
      {"&#x1F600;", "😀"}, {"&#131072;", "𠀀"},  {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#x0000000041;", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(frxUnescapeXMLText(c.in), c.out) << c.in;
  // A reference to no character is refused, naming it; a long one is cut.
  struct Bad {
    // The refused values are zero, the surrogates D800 to DFFF (57343 is DFFF) and numbers above
    // 10FFFF (1114112 is one more). "&#x100000041;" guards against overflow: cut to 32 bits it
    // would be 41, a valid "A". An uppercase "X" does not introduce a hexadecimal number.
    String in, shown;
  } bad[] = {
      {"&#6x;", "&#6x;"},           {"&#x;", "&#x;"},             {"&#;", "&#;"},
      {"&#X41;", "&#X41;"},         {"&#x-1;", "&#x-1;"},         {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},     {"&#57343;", "&#57343;"},     {"&#x110000;", "&#x110000;"},
      {"&#1114112;", "&#1114112;"}, {"&#x100000041;", "&#x100000041;"},
      {"a&#" + String(100000, '9') + ";", "&#9999999999999999...;"},
  };
  for (const auto& c : bad) {
    try {
      frxUnescapeXMLText(c.in);
      // Reached only when nothing was thrown. The failure is not fatal, so the other cases still
      // run, and the cut keeps the 100000 digits out of the log.
      ADD_FAILURE() << "accepted: " << c.in.substr(0, 40);
    } catch (const EConvertError& e) {
      EXPECT_EQ(String(e.what()), "'" + c.shown + "' is not a valid character reference");
    }
  }
}

// String variants are escaped on the way, UTF-16 ones come out as UTF-8, and booleans become 1 or
// 0. Empty and Null variants both give empty text, so the text cannot tell them apart.
TEST(frxXMLEscape, VariantsAsAttributeText) {
  struct Case {
    Variant v;
    String text;
  } cases[] = {
      {Variant(int16_t(-5)), "-5"},
      {Variant(Integer(123456)), "123456"},
      {Variant(Int64(1) << 40), "1099511627776"},
      {Variant(2.5), "2.5"},
      {Variant(true), "1"},
      {Variant(false), "0"},
      {Variant(String("a\"<b>&")), "a&#34;&#60;b&#62;&#38;"},
      {Variant(std::u16string(u"中")), "中"},
      {Variant(), ""},
      {Variant::Null(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(frxVariantToXMLText(c.v), c.text) << c.text;
  // The added 0.5 is noon, and it does not show in the text: a date variant is written as its date
  // alone.
  EXPECT_EQ(frxVariantToXMLText(VarFromDateTime(EncodeDate(2024, 3, 5) + 0.5)), "2024-03-05");
}

TEST(frxXMLEscape, DoublesReadBackExactly) {
  // The short form where it is exact, 17 digits where it is not.
  struct Case {
    double v;
    // Null where the exact digits do not matter and only the value read back is compared. 0.1 +
    // 0.2 is such a case: shortened to "0.3" it would read back as a different double. The largest
    // double is another, since rounding its digits up would overflow.
    const char* text;
  } cases[] = {
      {2.5, "2.5"},
      {0.1, "0.1"},
      {-1e-5, "-0.00001"},
      {1.0 / 3, nullptr},
      {DBL_MAX, nullptr},
      {-DBL_MAX, nullptr},
      {DBL_MIN, nullptr},
      {5e-324, nullptr},
      {0.1 + 0.2, nullptr},
  };
  for (const auto& c : cases) {
    String text = frxFloatToXMLText(c.v);
    if (c.text) EXPECT_EQ(text, c.text);
    Extended back = 0;
    EXPECT_TRUE(TryStrToFloat(text, back)) << text;
    EXPECT_EQ(back, c.v) << text;
    // The variant path must give the same text as the direct call, so a double is written alike
    // whichever helper is used.
    EXPECT_EQ(frxVariantToXMLText(Variant(c.v)), text);
  }
}

TEST(frxXMLItem, PropsKeepOrderAndFindNamesCaseInsensitively) {
  TfrxXMLItem item;
  item.SetProp("Name", "Memo1");
  EXPECT_EQ(item.AttrText(), "Name=\"Memo1\"");
  item.SetProp("Left", "1.5");
  EXPECT_EQ(item.AttrText(), "Name=\"Memo1\" Left=\"1.5\"");
  // Setting a name that is already there replaces the value in place. Name stays ahead of Left,
  // although the escaped value has a different length. AttrText holds the escaped form, and
  // GetProp undoes it.
  item.SetProp("Name", "a<b");
  EXPECT_EQ(item.AttrText(), "Name=\"a&#60;b\" Left=\"1.5\"");
  EXPECT_EQ(item.GetProp("name"), "a<b");
  EXPECT_EQ(item.GetProp("LEFT"), "1.5");
  // A missing attribute reads as an empty string, so GetProp alone does not tell it from one set
  // to empty.
  EXPECT_EQ(item.GetProp("Top"), "");
  // "ame" is not "Name": only whole names after a blank match.
  EXPECT_EQ(item.GetProp("ame"), "");
}

TEST(frxXMLItem, TreeOperations) {
  TfrxXMLItem root;
  TfrxXMLItem* a = root.Add();
  a->SetName("Band");
  // FindItem adds a child when none has the name, which is why the count rises to 2. Find only
  // looks, and returns an index or -1.
  TfrxXMLItem* b = root.FindItem("memo");
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(b->Name(), "memo");
  EXPECT_EQ(root.FindItem("BAND"), a);
  EXPECT_EQ(root.Find("band"), 0);
  EXPECT_EQ(root.Find("none"), -1);

  TfrxXMLItem other;
  other.AddItem(b);  // moves it
  EXPECT_EQ(root.Count(), 1);
  EXPECT_EQ(b->Parent(), &other);
  // Inserting moves the item as adding does: it leaves the other parent, whose count drops to 0,
  // and takes index 0 ahead of the existing child.
  root.InsertItem(0, b);
  EXPECT_EQ(root.IndexOf(b), 0);
  EXPECT_EQ(other.Count(), 0);
  delete a;  // leaves the parent's list
  EXPECT_EQ(root.Count(), 1);
  EXPECT_THROW(root.Items(5), EListError);
}

TEST(frxXMLDocument, WritesIndentedAndPlainBytes) {
  TfrxXMLDocument doc;
  doc.Root()->SetName("R");
  TfrxXMLItem* c = doc.Root()->Add();
  c->SetName("C");
  c->SetProp("a", "1");
  c->Add()->SetName("G");
  doc.SetIndented(true);
  // Indented output uses two blanks a level and CR LF after each line, the last one included. An
  // element without children is written in the short form.
  EXPECT_EQ(Save(doc), kDecl + "\r\n<R>\r\n  <C a=\"1\">\r\n    <G/>\r\n  </C>\r\n</R>\r\n");
  doc.SetIndented(false);
  EXPECT_EQ(Save(doc), kDecl + "<R><C a=\"1\"><G/></C></R>");
}

TEST(frxXMLDocument, LargeDocumentRoundTrips) {
  TfrxXMLDocument doc;
  doc.Root()->SetName("TfrxReport");
  for (int i = 0; i < 2000; ++i) {
    TfrxXMLItem* m = doc.Root()->Add();
    m->SetName("TfrxMemoView");
    m->SetProp("Name", "Memo" + std::to_string(i));
    // Mixes multi-byte characters, quotes, a line break and an ampersand, so that each item needs
    // both escaping and unescaping.
    m->SetProp("Text", "客户 \"" + std::to_string(i) + "\"\r\n&");
  }
  String text = Save(doc);
  EXPECT_GT(text.size(), 8192u);
  TfrxXMLDocument back;
  Load(back, text);
  ASSERT_EQ(back.Root()->Count(), 2000);
  EXPECT_EQ(back.Root()->Items(1234)->GetProp("Text"), "客户 \"1234\"\r\n&");
  EXPECT_TRUE(back.LegacyVersion());
  // Comparing the bytes covers the order and text of all 2000 items, where the check above looks
  // at just one.
  EXPECT_EQ(Save(back), text);
}

// The first comment ends at "-->", not at "-- >", and may precede the declaration. Text between
// tags is dropped, end tags match whatever their case, a tag inside a comment makes no element,
// and what follows the root is ignored.
TEST(frxXMLDocument, ReadsTheDialect) {
  TfrxXMLDocument doc;
  Load(doc,
       "<!-- c -- > still comment --><?xml version=\"1.0\"?>\r\n<Root a=\"1\">text\r\n"
       "<E/><F b=\"2\"/><G c=\"3\" /><H></h><!-- <x> --></ROOT>trailing <junk");
  TfrxXMLItem* r = doc.Root();
  EXPECT_EQ(r->Name(), "Root");
  EXPECT_EQ(r->AttrText(), "a=\"1\"");
  ASSERT_EQ(r->Count(), 4);
  EXPECT_EQ(r->Items(0)->Name(), "E");
  EXPECT_EQ(r->Items(1)->AttrText(), "b=\"2\"");
  EXPECT_EQ(r->Items(2)->AttrText(), "c=\"3\" ");  // the blank before "/" stays
  EXPECT_EQ(r->Items(3)->Name(), "H");
}

// Elements still open when the input ends count as closed there, so B is kept under A and A under
// R. This holds only between tags; input that ends inside a tag is refused.
TEST(frxXMLDocument, LoadsTruncatedAndEmptyDocuments) {
  TfrxXMLDocument doc;
  Load(doc, kDecl + "<R><A><B x=\"1\"/>");
  ASSERT_EQ(doc.Root()->Count(), 1);
  EXPECT_EQ(doc.Root()->Items(0)->Items(0)->GetProp("x"), "1");
}

TEST(frxXMLDocument, RefusesBrokenDocuments) {
  const String bad[] = {
      "<R/>",                          // no declaration
      kDecl + "<R><A></B></R>",       // mismatched end tag
      kDecl + "<R <A/></R>",          // "<" inside a tag
      kDecl + "<R><A b=\"1\"",        // ends inside a tag
      kDecl + String(5000, '<'),
      kDecl,                           // no root element
      kDecl + "</R>",                  // a closing tag for a root
      kDecl + "<!-- only a comment -->",
  };
  for (const auto& text : bad) {
    TfrxXMLDocument doc;
    try {
      Load(doc, text);
      ADD_FAILURE() << "accepted: " << text.substr(0, 60);
    } catch (const TfrxInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
    }
  }
  // Deep nesting is refused instead of exhausting the stack, and says so.
  String deep = kDecl;
  // None of these tags is closed, which alone would be accepted as a truncated document. Depth is
  // therefore the reason for the refusal, and it has its own message.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TfrxXMLDocument doc;
  try {
    Load(doc, deep);
    ADD_FAILURE() << "accepted 100000 levels";
  } catch (const TfrxInvalidXMLException& e) {
    EXPECT_STREQ(e.what(), "Invalid file format: elements nested too deeply");
  }
}

// A saved document reads back as the same document: load, save, load, save
// gives the bytes of the first save, whole or partly loaded, and a document
// partly loaded is, read back whole, the text the document read whole
// gives (the unload marks the partial load leaves are the writer's). What
// could not keep that (a second unload mark in one element) is refused.
TEST(frxXMLDocument, SavedDocumentsReadBackTheSame) {
  struct Case {
    const char* what;
    String body;
    // True where loading must throw, in both modes. In the last case, taking the inner mark out of
    // ' ld=" ld="0"0"' leaves ' ld="0"', a new mark made of the pieces around it.
    bool refused;
  } cases[] = {
      {"unload mark on an element with children", "<R><P ld=\"0\"><C/></P></R>", false},
      {"unload mark glued to an attribute", "<R><P a=\"1\"ld=\"0\"><C/></P></R>", false},
      {"unload mark on an empty element", "<R><P a=\"1\" ld=\"0\"/><Q ld=\"0\"></Q></R>", false},
      {"blanks before the end of an opening tag", "<R a=\"1\"   ><C/></R>", false},
      {"blanks before the end of an empty element", "<R><C c=\"3\"  /><D  /></R>", false},
      {"unload mark before a blank and the end of an empty root", "<e ld=\"0\"e />", false},
      {"unload mark before a blank and the end of an empty element", "<R><e a=\"1\" ld=\"0\" /></R>", false},
      {"two unload marks", "<R><P ld=\"0\" ld=\"0\"><C/></P></R>", true},
      {"two glued unload marks", "<R><P a=\"1\"ld=\"0\"LD=\"0\"/></R>", true},
      {"an unload mark joined by taking off another", "<R><P ld=\" ld=\"0\"0\"><C/></P></R>", true},
  };
  for (const auto& c : cases) {
    for (bool partial : {false, true}) {
      auto load = [&](TfrxXMLDocument& doc, const String& text) {
        // A partial load takes over the stream and reads from it later, hence the new here and no
        // delete.
        if (partial) doc.LoadFromStream(new TStringStream(text), true);
        else Load(doc, text);
      };
      const String what = String(c.what) + (partial ? " (partly loaded)" : "");
      TfrxXMLDocument first, second;
      try {
        load(first, kDecl + c.body);
      } catch (const TfrxInvalidXMLException& e) {
        EXPECT_TRUE(c.refused) << what << ": " << e.what();
        EXPECT_STREQ(e.what(), "Invalid file format") << what;
        continue;
      }
      EXPECT_FALSE(c.refused) << what << ": accepted";
      const String saved = Save(first);
      load(second, saved);
      // The second save is compared with the first, not with the case's body, because the writer
      // may lay out the same document differently.
      EXPECT_EQ(Save(second), saved) << what;
      if (partial) {
        TfrxXMLDocument whole, readBack;
        Load(whole, kDecl + c.body);
        Load(readBack, saved);
        EXPECT_EQ(Save(readBack), Save(whole)) << what;
      }
    }
  }
}

// Loading must leave the position just behind the root's end tag, so a caller can go on reading
// from there. The long run of blanks exposes a reader that fetches ahead and does not step back.
TEST(frxXMLDocument, LeavesTheStreamAfterTheRoot) {
  String text = kDecl + "<R><A/></R>";
  TStringStream s(text + String(10000, ' ') + "rest");
  TfrxXMLDocument doc;
  doc.LoadFromStream(&s);
  EXPECT_EQ(s.Position(), Int64(text.size()));
}

TEST(frxXMLDocument, SwapsPagesOutAndIn) {
  TfrxXMLDocument doc;
  doc.Root()->SetName("preparedreport");
  TfrxXMLItem* pages = doc.Root()->Add();
  pages->SetName("previewpages");
  std::vector<TfrxXMLItem*> page;
  for (int i = 0; i < 3; ++i) {
    TfrxXMLItem* p = pages->Add();
    p->SetName("page" + std::to_string(i));
    p->SetSwappable(true);
    // Only the middle page has an attribute of its own, so the mark is seen both alone and after
    // another attribute.
    if (i == 1) p->SetProp("a", "1");
    TfrxXMLItem* m = p->Add();
    m->SetName("TfrxMemoView");
    m->SetProp("Text", "page " + std::to_string(i));
    page.push_back(p);
  }
  const String full = Save(doc);
  EXPECT_NE(full.find("<page0 ld=\"0\"><TfrxMemoView Text=\"page 0\"/></page0>"), String::npos);
  EXPECT_NE(full.find("<page1 a=\"1\" ld=\"0\">"), String::npos);

  // The third page stays loaded, so the next save has to combine swapped-out pages with one still
  // in the tree. Unloading empties a page but keeps the item itself, so the pointers in the vector
  // stay usable.
  doc.UnloadItem(page[0]);
  doc.UnloadItem(page[1]);
  EXPECT_FALSE(page[0]->Loaded());
  EXPECT_EQ(page[0]->Count(), 0);
  EXPECT_EQ(page[1]->AttrText(), "a=\"1\"");
  EXPECT_FALSE(doc.TempFileName().empty());
  // Saving writes the swapped-out pages whole and leaves them swapped out.
  EXPECT_EQ(Save(doc), full);
  EXPECT_FALSE(page[0]->Loaded());

  doc.LoadItem(page[1]);
  EXPECT_TRUE(page[1]->Loaded());
  ASSERT_EQ(page[1]->Count(), 1);
  EXPECT_EQ(page[1]->Items(0)->GetProp("Text"), "page 1");
  EXPECT_EQ(page[1]->AttrText(), "a=\"1\"");

  // The name is taken before Clear, which must delete the file. Windows reports invalid attributes
  // for a path that no longer exists.
  String temp = doc.TempFileName();
  doc.Clear();
  EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Pages swapped out to memory, more than its first room holds and with the
// room given back halfway, each read back as it was.
TEST(frxXMLDocument, PagesSwappedToMemoryReadBackWhole) {
  TfrxXMLDocument doc;
  doc.SetSwapInMemory(true);
  doc.Root()->SetName("preparedreport");
  std::vector<TfrxXMLItem*> pages;
  // Length and letter vary with the number, so a page read from a wrong offset or with a wrong
  // size shows. Page 1500 gets 200 + 45 letters "s", as 1500 % 97 is 45 and 1500 % 26 is 18.
  auto text = [](int i) { return "page " + std::to_string(i) + String(size_t(200 + i % 97), char('a' + i % 26)); };
  for (int i = 0; i < 3000; ++i) {
    TfrxXMLItem* p = doc.Root()->Add();
    p->SetName("page");
    p->SetSwappable(true);
    TfrxXMLItem* m = p->Add();
    m->SetName("m");
    m->SetProp("Text", text(i));
    pages.push_back(p);
    doc.UnloadItem(p);
    // Trimming here, with 1501 pages stored, makes the following unloads grow the room again
    // without harming what it holds.
    if (i == 1500) doc.TrimSwap();
  }
  doc.TrimSwap();
  // Steps of 7 read back 429 pages, from both before and after the trim halfway.
  for (int i = 0; i < 3000; i += 7) {
    doc.LoadItem(pages[size_t(i)]);
    ASSERT_EQ(pages[size_t(i)]->Count(), 1) << i;
    EXPECT_EQ(pages[size_t(i)]->Items(0)->GetProp("Text"), text(i)) << i;
  }
}

TEST(frxXMLDocument, PartialLoadLeavesPagesInTheSource) {
  TfrxXMLDocument doc;
  doc.Root()->SetName("preparedreport");
  for (int i = 0; i < 2; ++i) {
    TfrxXMLItem* p = doc.Root()->Add();
    p->SetName("page");
    p->SetSwappable(true);
    if (i == 1) p->SetProp("n", "2");
    p->Add()->SetName("obj" + std::to_string(i));
  }
  const String text = Save(doc);

  TfrxXMLDocument partial;
  partial.LoadFromStream(new TStringStream(text), true);  // the document owns it
  TfrxXMLItem* p0 = partial.Root()->Items(0);
  TfrxXMLItem* p1 = partial.Root()->Items(1);
  EXPECT_FALSE(p0->Loaded());
  EXPECT_TRUE(p0->Swappable());
  EXPECT_EQ(p0->AttrText(), "");
  EXPECT_EQ(p1->AttrText(), "n=\"2\"");
  EXPECT_EQ(p1->Count(), 0);
  // A page swapped out to the temp file and a page still in the source stay
  // readable side by side.
  partial.LoadItem(p0);
  ASSERT_EQ(p0->Count(), 1);
  // From here the first page comes from the swap file and the second still from the source stream,
  // so each must remember which of the two holds it.
  partial.UnloadItem(p0);
  partial.LoadItem(p1);
  ASSERT_EQ(p1->Count(), 1);
  EXPECT_EQ(p1->Items(0)->Name(), "obj1");
  EXPECT_EQ(Save(partial), text);

  TfrxXMLDocument whole;
  Load(whole, text);
  // A whole load reads marked pages at once, and it too keeps the mark out of the attribute text.
  EXPECT_TRUE(whole.Root()->Items(0)->Loaded());
  EXPECT_EQ(whole.Root()->Items(0)->Count(), 1);
  EXPECT_EQ(whole.Root()->Items(1)->AttrText(), "n=\"2\"");
}
