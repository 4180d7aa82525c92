// The script engine's XML model: reading, writing, attributes, lookup.
#include <string>

#include "Streams.h"
#include "fs_xml.h"
#include "gtest.h"

namespace {

void Load(TfsXMLDocument& doc, const String& text) {
  TStringStream s(text);
  doc.LoadFromStream(&s);
}

String Save(TfsXMLDocument& doc) {
  TStringStream s;
  doc.SaveToStream(&s);
  return s.DataString();
}

}  // namespace

TEST(ScriptXml, ReadsElementsAndDropsCharacterData) {
  TfsXMLDocument doc;
  Load(doc, "<?xml version=\"1.0\"?>\r\n<a>text<b x=\"1\"/> more <c></c></a>trailing");
  TfsXMLItem* a = doc.Root();
  EXPECT_EQ(a->Name, "a");
  ASSERT_EQ(a->Count(), 2);
  EXPECT_EQ(a->Items(0)->Name, "b");
  EXPECT_EQ(a->Items(0)->Prop("x"), "1");
  EXPECT_EQ(a->Items(1)->Name, "c");
  EXPECT_EQ(a->Items(1)->Count(), 0);
}

TEST(ScriptXml, EndTagsAndFormatErrors) {
  TfsXMLDocument doc;
  Load(doc, "<?xml version=\"1.0\"?><a><b></B></A>");
  EXPECT_EQ(doc.Root()->Items(0)->Name, "b");

  // A stream that ends inside open elements closes them without complaint.
  Load(doc, "<?xml version=\"1.0\"?><a><b>");
  ASSERT_EQ(doc.Root()->Count(), 1);
  EXPECT_EQ(doc.Root()->Items(0)->Name, "b");

  const char* bad[] = {
      "<?xml version=\"1.0\"?><a><b></c></a>",   // mismatched end tag
      "<a></a>",                                 // no header
      "<?xml version=\"1.0\"?><a <b>",           // < inside a tag
      "<?xml version=\"1.0\"?><a x=\"1\"",       // end of stream inside a tag
  };
  for (const char* text : bad) {
    try {
      Load(doc, text);
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid file format") << text;
    }
  }
}

TEST(ScriptXml, CommentEndsOnlyAtTwoHyphens) {
  TfsXMLDocument doc;
  Load(doc, "<?xml version=\"1.0\"?><a><!-- x <b/> --->still comment <c/> --><d/></a>");
  ASSERT_EQ(doc.Root()->Count(), 1);
  EXPECT_EQ(doc.Root()->Items(0)->Name, "d");
}

TEST(ScriptXml, WritesTagsAndIndentation) {
  TfsXMLDocument doc;
  doc.Root()->Name = "a";
  doc.Root()->SetProp("k", "v");
  doc.Root()->Add()->Name = "b";
  EXPECT_EQ(Save(doc), "<?xml version=\"1.0\"?><a k=\"v\"><b/></a>");
  doc.IndentOutput = true;
  EXPECT_EQ(Save(doc), "<?xml version=\"1.0\"?>\r\n<a k=\"v\">\r\n  <b/>\r\n</a>\r\n");

  // Round trip through the reader.
  TfsXMLDocument back;
  Load(back, Save(doc));
  EXPECT_EQ(back.Root()->Prop("K"), "v");
  EXPECT_EQ(back.Root()->Items(0)->Name, "b");
}

TEST(ScriptXml, AttributesEscapeAndLookUpByWholeName) {
  TfsXMLItem item;
  item.SetProp("text", "a<b\"c\r\n&d");
  EXPECT_EQ(item.Text, "text=\"a&#60;b&#34;c&#13;&#10;&d\"");
  EXPECT_EQ(item.Prop("text"), "a<b\"c\r\n&d");
  item.SetProp("pos", "1:5");
  item.SetProp("text", "x");
  EXPECT_EQ(item.Text, "text=\"x\" pos=\"1:5\"");
  EXPECT_EQ(item.Prop("POS"), "1:5");
  EXPECT_EQ(item.Prop("os"), "");
  EXPECT_EQ(item.Prop("missing"), "");

  EXPECT_EQ(UnescapeXMLText("a&quot;b"), "a\"b");
  EXPECT_EQ(EscapeXMLText("a&quot;b"), "a&#34;b");
  EXPECT_EQ(UnescapeXMLText("&#65;&amp;&#20013;"), "A&amp;\xE4\xB8\xAD");
  EXPECT_EQ(UnescapeXMLText("&#65"), "&#65");   // no semicolon: kept
  EXPECT_THROW(UnescapeXMLText("&#6x;"), EConvertError);
}

TEST(ScriptXml, TreeOperations) {
  TfsXMLItem root;
  root.Name = "root";
  TfsXMLItem* types = root.FindItem("types");
  EXPECT_EQ(root.Count(), 1);
  EXPECT_EQ(root.FindItem("TYPES"), types);
  EXPECT_EQ(root.Find("Types"), 0);
  EXPECT_EQ(root.Find("none"), -1);

  TfsXMLItem* a = root.Add();
  a->Name = "a";
  a->Data = 7;
  a->Add()->Name = "a1";
  TfsXMLItem* b = root.Add();
  b->Name = "b";
  b->AddItem(a->Items(0));   // moves from a to b
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(b->Items(0)->Parent(), b);
  EXPECT_EQ(b->Items(0)->Root(), &root);
  root.InsertItem(0, b);
  EXPECT_EQ(root.Items(0), b);

  TfsXMLItem copy;
  copy.CopyTree(&root);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(2)->Data, 7);
  EXPECT_EQ(copy.Items(0)->Items(0)->Name, "a1");
  EXPECT_THROW(copy.Items(3), EListError);

  delete b;   // leaves its parent
  EXPECT_EQ(root.Count(), 2);
  copy.CopyTree(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

// Hostile input ends in a clear error (or loads, where it is well formed)
// without exhausting the stack or taking time out of proportion to its size.
TEST(ScriptXml, HostileInput) {
  const String decl = "<?xml version=\"1.0\"?>";
  auto repeat = [](const String& s, int n) {
    String r;
    r.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  String manyAttrs;
  for (int i = 0; i < 100000; ++i) manyAttrs += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  struct Case {
    const char* what;
    String text;
    const char* error;   // null: loads
  } cases[] = {
      {"50000 levels", decl + repeat("<a>", 50000), "Invalid file format: elements nested too deeply"},
      {"50000 levels closed", decl + repeat("<a>", 50000) + repeat("</a>", 50000),
       "Invalid file format: elements nested too deeply"},
      {"at the bound", decl + repeat("<a>", 1000) + repeat("</a>", 1000), nullptr},
      {"100000 attributes", decl + "<a" + manyAttrs + "/>", nullptr},
      {"4 MB in one tag", decl + "<a v=\"" + String(4 << 20, 'x') + "\"/>", nullptr},
      {"4 MB unterminated tag", decl + "<a v=\"" + String(4 << 20, 'x'), "Invalid file format"},
      {"unterminated comment", decl + "<a><!-- " + String(1 << 20, '-') + "<b/>", "Invalid file format"},
      {"unterminated comment before the root", decl + "<!-- <a/>", "Invalid file format"},
      {"unterminated CDATA", decl + "<a><![CDATA[ x < y", "Invalid file format"},
      {"CDATA with markup", decl + "<a><![CDATA[<b>]]></a>", "Invalid file format"},
      {"200000 siblings", decl + "<a>" + repeat("<b/>", 200000) + "</a>", nullptr},
      // No root element: saved, these would read back as another document.
      {"end tag for a root", decl + "</R>", "Invalid file format"},
      {"end tag with children", decl + "</R><a/>", "Invalid file format"},
      {"declaration only", decl, "Invalid file format"},
  };
  for (const Case& c : cases) {
    TfsXMLDocument doc;
    try {
      Load(doc, c.text);
      EXPECT_EQ(c.error, nullptr) << c.what << ": accepted";
    } catch (const Exception& e) {
      if (c.error) EXPECT_EQ(e.Message(), c.error) << c.what;
      else ADD_FAILURE() << c.what << ": " << e.Message();
    }
  }

  // What loaded is whole: the last of many attributes is found, the long
  // value kept, every sibling read; a tree at the bound saves and copies.
  TfsXMLDocument doc;
  Load(doc, decl + "<a" + manyAttrs + "/>");
  EXPECT_EQ(doc.Root()->Prop("a99999"), "99999");
  Load(doc, decl + "<a v=\"" + String(4 << 20, 'x') + "\"/>");
  EXPECT_EQ(doc.Root()->Prop("v").size(), size_t(4 << 20));
  Load(doc, decl + "<a>" + repeat("<b/>", 200000) + "</a>");
  EXPECT_EQ(doc.Root()->Count(), 200000);
  Load(doc, decl + repeat("<a>", 1000) + repeat("</a>", 1000));
  TfsXMLDocument copy;
  copy.Root()->CopyTree(doc.Root());
  EXPECT_EQ(Save(copy), Save(doc));

  // What loads saves to a text that reads back as the same document.
  for (const String& text : {decl + "<R/>", decl + "<R/ a=\"1\">", decl + "<R a=\"1\"/>", decl + "<R><a></a></R>"}) {
    Load(doc, text);
    const String saved = Save(doc);
    Load(copy, saved);
    EXPECT_EQ(Save(copy), saved) << text;
  }
}

// Scripts move and copy items freely: what would make a cycle or a chain
// deeper than the readers accept is refused with a clear error, and copies
// between an item and its own ancestors or descendants stay whole.
TEST(ScriptXml, MovingAndCopyingWithinOneTree) {
  TfsXMLDocument doc;
  TfsXMLItem* root = doc.Root();
  root->Name = "a";
  TfsXMLItem* b = root->Add();
  b->Name = "b";
  TfsXMLItem* c = b->Add();
  c->Name = "c";
  for (TfsXMLItem* target : {root, b, c}) {
    try {
      target->AddItem(root);
      ADD_FAILURE() << target->Name << " took in its own root";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "An XML item cannot be added to itself or to one of its own items");
    }
  }
  EXPECT_THROW(c->InsertItem(0, b), Exception);
  EXPECT_EQ(Save(doc), Save(doc));
  EXPECT_EQ(root->Count(), 1);
  EXPECT_EQ(c->Parent(), b);

  // A chain grown one Add at a time stops at the readers' bound.
  TfsXMLItem* tip = c;
  try {
    for (int i = 0; i < 100000; ++i) {
      tip = tip->Add();
      tip->Name = "d";
    }
    ADD_FAILURE() << "a chain of 100000 levels was built";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "XML items nested too deeply");
  }
  const String deep = Save(doc);
  TfsXMLDocument reread;
  Load(reread, deep);   // what could be built can be read back
  EXPECT_EQ(Save(reread), deep);
  // Moving a deep branch under a leaf that would overflow the bound is refused too.
  TfsXMLItem* leaf = root->Add();
  TfsXMLItem* under = leaf->Add();
  EXPECT_THROW(under->AddItem(b), Exception);
  EXPECT_EQ(b->Parent(), root);
  b->Clear();
  b->Name = "b";
  b->Add()->Name = "c";

  // Copying a descendant into its ancestor, and an ancestor into its descendant.
  TfsXMLItem* c2 = b->Items(0);
  c2->SetProp("x", "1");
  root->CopyTree(c2);
  EXPECT_EQ(root->Name, "c");
  EXPECT_EQ(root->Prop("x"), "1");
  EXPECT_EQ(root->Count(), 0);
  TfsXMLItem* d = root->Add();
  d->Name = "d";
  d->Add()->Name = "e";
  d->Items(0)->CopyTree(root);
  EXPECT_EQ(d->Items(0)->Name, "c");
  ASSERT_EQ(d->Items(0)->Count(), 1);
  EXPECT_EQ(d->Items(0)->Items(0)->Name, "d");
  EXPECT_EQ(d->Items(0)->Items(0)->Items(0)->Name, "e");
  root->CopyTree(root);
  EXPECT_EQ(root->Count(), 1);
}
