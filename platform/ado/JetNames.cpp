// The Translator's resolution of names: the sources a name of a statement
// may read (the scopes of the statement and of the statements around it),
// the columns of a table, a view or a subquery, and the kind of the column
// a name reads. Left to the others: the reading of the sources of FROM and
// of "*" (JetSQL.cpp), the definitions (JetDefinitions.cpp); the file's
// tables and views are the schema's (JetSchema.cpp).
#include "JetTranslator.h"

namespace jetsql {

// The sources read from the list at token `i` (the FROM of a SELECT or
// DELETE, the table of an UPDATE or INSERT); npos for none.
Translator::Scope Translator::ScopeAt(size_t i) const {
  Scope scope;
  if (i == String::npos) return scope;
  size_t j = i;
  scope.Complete = ReadSources(j, scope.Sources, true);
  for (const Source& s : scope.Sources) scope.Complete = scope.Complete && (s.Columns || s.Open != String::npos);
  return scope;
}

// The FROM of the SELECT whose list begins at token `i`: the first FROM
// at its level of parentheses before the SELECT ends; npos for none.
size_t Translator::FromOf(size_t i) const {
  for (; i < T.size() && T[i].K != Token::End; ++i) {
    if (IsSym(i, "(")) {
      if (Match[i] == String::npos) return String::npos;
      i = Match[i];
    } else if (IsSym(i, ")") || IsSym(i, ";")) {
      return String::npos;
    } else if (T[i].K == Token::Word) {
      String u = UpperCase(T[i].Text);
      if (u == "FROM") return i + 1;
      if (InList(u, {"UNION", "EXCEPT", "INTERSECT", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT"}))
        return String::npos;
    }
  }
  return String::npos;
}

// The columns of a source where they are known by now (a subquery's once
// it is translated, in this run or the one before).
const Translator::OutColumns* Translator::ColumnsOf(const Source& s) {
  if (s.Columns) return s.Columns;
  if (s.Open == String::npos) return nullptr;
  auto it = SubqueryColumns.find(s.Open);
  if (it != SubqueryColumns.end()) return &it->second;
  if (PriorSubqueryColumns) {
    auto prior = PriorSubqueryColumns->find(s.Open);
    if (prior != PriorSubqueryColumns->end()) return &prior->second;
  }
  MissedSubquery = true;
  return nullptr;
}

// The kind of the column a name reads, `qualifier.name` or `name` alone:
// the column of that source (a table, a view, a subquery, by its name or
// the name given to it) or of the one source that has such a column,
// among the sources of the statement the name stands in, then of those
// around it. Where the sources cannot tell (one of them is not known, a
// name outside every statement's sources), the kind the name has in
// every table and view of the file. `computed`: whether the value may be
// computed each time it is read (a column found and not Computed is not;
// one not found may be).
TJetKind Translator::ColumnKind(const String& qualifier, const String& name, bool& whole, bool& computed) {
  whole = false;
  computed = true;
  if (!Schema) return TJetKind::Unknown;
  // (Names as SQLite matches them: ASCII letters without regard to case.)
  auto same = [](const String& a, const String& b) {
    return a.size() == b.size() && sqlite3_strnicmp(a.data(), b.data(), int(a.size())) == 0;
  };
  auto byName = [&] {
    whole = Schema->Whole(name);
    return Schema->Kind(name);
  };
  bool unsure = false;   // a source that may have the column is not known
  for (size_t k = Scopes.size(); k-- > 0;) {
    int found = 0;
    TJetKind kind = TJetKind::Unknown;
    bool named = false;
    for (const Source& s : Scopes[k].Sources) {
      if (!qualifier.empty() && !same(s.Name, qualifier)) continue;
      named = true;
      const OutColumns* columns = ColumnsOf(s);
      if (!columns) {
        unsure = true;
        continue;
      }
      // A text of many names over many wide tables is not read column
      // by column past a bound: its names are then taken by the name.
      if ((NamesCompared += columns->size()) > kNamesCompared) return byName();
      for (const OutColumn& c : *columns) {
        if (!same(c.Name, name)) continue;
        computed = found == 0 ? c.Computed : computed || c.Computed;
        if (found++ == 0) {
          kind = c.Kind;
          whole = c.Whole;
        } else if (c.Kind != kind || c.Whole != whole) {
          kind = TJetKind::Unknown;   // (SQLite calls the name ambiguous)
          whole = false;
        }
      }
    }
    if (found) return kind;
    if (!qualifier.empty() && named) return unsure ? byName() : TJetKind::Unknown;
    if (unsure || !Scopes[k].Complete) return byName();
  }
  if (!qualifier.empty()) {
    // A table named outside the statements' sources.
    if (const auto* columns = Schema->Columns(qualifier)) {
      for (const OutColumn& c : *columns)
        if (same(c.Name, name)) {
          whole = c.Whole;
          computed = c.Computed;
          return c.Kind;
        }
      return TJetKind::Unknown;
    }
  }
  // Outside every statement's sources (a statement without FROM, the
  // columns of CREATE INDEX): by the name.
  return Scopes.empty() || !qualifier.empty() ? byName() : TJetKind::Unknown;
}

// A column, possibly qualified: Orders.O_ID, [Orders].[O_NO], o.*.
Expr Translator::Name() {
  Expr e;
  e.Pre = T[P].Pre;
  e.Sql = T[P].Text;
  e.Raw = Bare(T[P]);
  String qualifier;   // the table (or the name given to it) before the last "."
  ++P;
  while (IsSym(P, ".") && T[P].Pre.empty() &&
         (T[P + 1].K == Token::Word || T[P + 1].K == Token::Bracket || IsSym(P + 1, "*"))) {
    e.Sql += "." + T[P + 1].Text;
    qualifier = e.Raw;
    e.Raw = T[P + 1].K == Token::Symbol ? String() : Bare(T[P + 1]);
    P += 2;
  }
  e.IsName = true;
  if (e.Raw.empty()) return e;
  String upper = UpperCase(e.Raw);
  bool whole = false, computed = true;
  TJetKind column = ColumnKind(qualifier, e.Raw, whole, computed);
  e.Computed = computed;
  if (!Aliases.count(upper) || AsFollows()) {
    // A column (also the one named anew in "D as D").
    e.Kind = column;
    e.Whole = column == TJetKind::Number && whole;
  } else {
    // A name given with AS: the kind of what it names, unless a column
    // of that name has another; a whole number stays one (money times
    // it is money). Where the name reads a column of a source it is that
    // column's: SQLite reads the column ((Q) in "select (Q) as p, C as q
    // from P" is P's Q, not C).
    auto it = Known ? Known->find(upper) : TAliasKinds::const_iterator();
    if (Known && it != Known->end() && (column == TJetKind::Unknown || column == it->second.Kind)) {
      e.Kind = it->second.Kind;
      e.Whole = e.Kind == TJetKind::Number && (column != TJetKind::Unknown ? whole : it->second.Whole);
    } else if (column != TJetKind::Unknown) {
      e.Kind = column;
      e.Whole = column == TJetKind::Number && whole;
    }
  }
  return e;
}

}  // namespace jetsql
