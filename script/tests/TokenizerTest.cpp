// The tokenizer: blanks and comments, words, numbers, string literals,
// bracket texts and positions.
#include "fs_iparser.h"
#include "gtest.h"

TEST(ScriptTokenizer, CommentsAreSkipped) {
  TfsParser p;
  p.SetSourceText("{ brace } (* paren *) // line\n  word");
  EXPECT_EQ(p.ReadWord(), "word");

  p.SetSourceText("{ never closed  word");
  EXPECT_EQ(p.ReadWord(), "");

  // A line comment opener that is a word (RodidOdazav's rem) opens one
  // only as a whole word, in any letter case; a word it begins is a name.
  // A character beyond ASCII behind it opens the comment also where such
  // characters are in names (report scripts).
  const struct {
    const char* Text;
    bool Extended;   // every byte above 127 is in a name
    const char* Word;
  } cases[] = {
      {"remainder x\ny", false, "remainder"},
      {"Remove(1)", false, "Remove"},
      {"rem x\ny", false, "y"},
      {"REM x\ny", false, "y"},
      {"Rem x\ny", false, "y"},
      {"rem\ny", false, "y"},
      {"rem", false, ""},
      {"rem\xE3\x80\x80x\ny", true, "y"},
      {"\xE3\x80\x80rem x\ny", true, "y"},
      {"rem\xE5\x90\x88\ny", true, "y"},   // rem合
      {"rem\xE5\x90\x88\ny", false, "y"},
      {"rem\xC3\xB1 x\ny", true, "y"},   // remñ
      {"x\xE5\x90\x88rem y", true, "x\xE5\x90\x88rem"},   // a name that ends in rem
      {"rem_\xE5\x90\x88\ny", true, "rem_\xE5\x90\x88"},
      {"rem1\ny", true, "rem1"},
  };
  for (const auto& c : cases) {
    TfsParser w;
    w.CommentLine1 = "'";
    w.CommentLine2 = "rem";
    if (c.Extended) w.AddIdentChars(128, 255);
    w.SetSourceText(c.Text);
    EXPECT_EQ(w.ReadWord(), c.Word) << c.Text;
  }
}

// Where line ends count (RodidOdazav), a line comment ends before its line
// end, which the grammar then reads; a full-width semicolon last on a line
// is nothing, one with more of the line behind it stays. Where they do
// not, a line comment ends at every kind of line end as well.
TEST(ScriptTokenizer, LineEndsWithoutSkipEol) {
  const String ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9", nel = "\xC2\x85", semicolon = "\xEF\xBC\x9B";
  const struct {
    bool SkipEol;
    String Text;
    bool LineEnd;   // read behind "a"
    const char* Next;
  } cases[] = {
      {false, "a 'comment\r\nb", true, "b"},
      {false, "a\r\n\r\nb", true, "b"},
      {false, "a" + semicolon + "\r\nb", true, "b"},
      {false, "a " + semicolon + semicolon + " 'comment\r\nb", true, "b"},
      {false, "a" + semicolon + " b\r\n", false, ""},   // the semicolon stays, no word
      {false, "a" + semicolon + " _\r\nb", false, ""},
      {false, "a 'comment" + ls + "b\r\n", false, "b"},
      {true, "a //comment" + ls + "b", false, "b"},
      {true, "a //comment" + ps + "b", false, "b"},
      {true, "a //comment" + nel + "b", false, "b"},
      {true, "a //comment\rb", false, "b"},
      {true, "a" + semicolon + "\r\nb", false, ""},   // a statement's end where line ends are blanks
  };
  for (const auto& c : cases) {
    TfsParser p;
    p.SkipEOL = c.SkipEol;
    p.CommentLine1 = c.SkipEol ? "//" : "'";
    p.SkipChar = c.SkipEol ? '\0' : '_';
    p.SetSourceText(c.Text);
    EXPECT_EQ(p.ReadWord(), "a") << c.Text;
    EXPECT_EQ(p.ReadLineEnd(), c.LineEnd) << c.Text;
    EXPECT_EQ(p.ReadWord(), c.Next) << c.Text;
  }
}

TEST(ScriptTokenizer, Numbers) {
  TfsParser p;
  struct Case {
    const char* Text;
    const char* Token;
  } cases[] = {{"12.5e3x", "12.5e3"}, {"12e", "12"}, {"$FF", "$FF"}, {"1..5", "1"},
               {"3.", "3"},          {"7.25", "7.25"}, {"1.5E-2", "1.5E-2"}, {"x1", ""}};
  for (const Case& c : cases) {
    p.SetSourceText(c.Text);
    EXPECT_EQ(p.ReadNumber(), c.Token) << c.Text;
  }
  p.HexSequence = "0x";
  p.SetSourceText("0x1f");
  EXPECT_EQ(p.ReadNumber(), "$1f");
  p.SetSourceText("0xg");
  EXPECT_EQ(p.ReadNumber(), "");
}

TEST(ScriptTokenizer, StringLiterals) {
  TfsParser p;
  p.SetSourceText("'It''s'#13#10'ok' rest");
  EXPECT_EQ(p.ReadStringLiteral(), "'It's\r\nok'");
  EXPECT_EQ(p.ReadWord(), "rest");
  p.SetSourceText("''");
  EXPECT_EQ(p.ReadStringLiteral(), "''");
  p.SetSourceText("#$41#66");
  EXPECT_EQ(p.ReadStringLiteral(), "'AB'");
  // An unterminated string is no token; the position stays at the quote.
  p.SetSourceText("'open\nx'");
  EXPECT_EQ(p.ReadStringLiteral(), "");
  EXPECT_EQ(p.Position(), 1);

  p.StringQuote = '"';
  p.SetSourceText("\"a\\nb\\x41\\\\\\\"\"\"c\"");
  EXPECT_EQ(p.ReadStringLiteral(), "'a\nbA\\\"c'");
}

TEST(ScriptTokenizer, WordsKeywordsAndPunctuation) {
  TfsParser p;
  p.AddKeyword("begin");
  p.SetSourceText("  BEGIN x");
  EXPECT_EQ(p.ReadIdentifier(), "");
  p.SetSourceText("  BEGIN x");
  EXPECT_EQ(p.ReadWord(), "BEGIN");
  EXPECT_EQ(p.ReadIdentifier(), "x");
  p.SetSourceText("9abc");
  EXPECT_EQ(p.ReadWord(), "");
  p.SetSourceText(":=");
  EXPECT_EQ(p.ReadPunctuation(), ":");
  EXPECT_EQ(p.ReadPunctuation(), "=");
  EXPECT_EQ(p.ReadPunctuation(), "");

  p.CaseSensitive = true;
  EXPECT_FALSE(p.IsReservedWord("Begin"));
  EXPECT_TRUE(p.IsReservedWord("begin"));
}

TEST(ScriptTokenizer, BracketTextAndPositions) {
  TfsParser p;
  p.SetSourceText("ds.\"a>b\"> + 1");
  EXPECT_EQ(p.ReadBracketText(), "ds.\"a>b\"");
  EXPECT_EQ(p.ReadPunctuation(), ">");

  p.SetSourceText("ab\ncd\r\nef");
  EXPECT_EQ(p.PositionText(), "1:1");
  p.SetPosition(3);   // the LF belongs to the line it ends
  EXPECT_EQ(p.PositionText(), "1:3");
  p.SetPosition(4);
  EXPECT_EQ(p.PositionText(), "2:1");
  p.SetPosition(8);
  EXPECT_EQ(p.PositionText(), "3:1");
  EXPECT_EQ(p.OffsetOfLineColumn(2, 3), 9);
  EXPECT_EQ(p.OffsetOfLineColumn(1, 4), -1);
  EXPECT_EQ(p.OffsetOfLineColumn(1, 0), -1);
}
