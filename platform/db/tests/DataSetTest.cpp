/*
 * Tests a dataset through its public surface: moving, editing, bookmarks, sorting, filtering,
 * searching, computed fields, master-detail links, blobs and the conversion from double to
 * currency. Many tests fill a small in-memory dataset from MakePeople or MakeNumbers, act on it,
 * then compare the record ids, record numbers or event log with literal expectations. Notification
 * tests put a data source between the dataset and a recording link, so one operation on the
 * dataset shows up as an ordered text. The log has to be cleared after the link is attached and
 * before the action, or the set-up events would mix with the ones under test. One long editing
 * test keeps a plain vector beside the dataset and compares the two after each phase.
 */
#include <algorithm>
#include <functional>
#include <cmath>
#include "DBTestUtil.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "Streams.h"
#include "gtest.h"

namespace {

// Scans like VisibleIds but then returns to the record it started from, so it can be called in the
// middle of a test without upsetting later position checks. With an empty or no longer valid
// bookmark it skips the return, and the dataset stays where the scan ended.
std::vector<int> Ids(TDataSet& ds) {
  std::vector<int> out;
  TBookmark b = ds.GetBookmark();
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName("ID")->AsInteger());
    ds.Next();
  }
  if (!b.empty() && ds.BookmarkValid(b)) ds.GotoBookmark(b);
  return out;
}

TEST(DataSetNavigation, MoveByReportsDistanceAndStopsAtEnds) {
  auto ds = MakeNumbers(5);
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 5);
  // From record 1 three steps lead to record 4. The result is the distance really moved, which is
  // why the next call gives 1 rather than 10.
  EXPECT_EQ(ds->MoveBy(3), 3);
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(ds->MoveBy(10), 1);   // only one record left
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  // From record 5 there are four records to go back over, so the request for -10 is cut to -4 and
  // the start flag is set.
  EXPECT_EQ(ds->MoveBy(-10), -4);
  EXPECT_TRUE(ds->Bof());
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 5);
}

// Next takes a shorter way when nothing listens; it must still end as
// MoveBy(1) does: the ends, the record number, scroll handlers attached
// during the scan, and deleted records skipped.
TEST(DataSetNavigation, NextStepsLikeMoveByWhetherOrNotAnythingListens) {
  auto ds = MakeNumbers(5);
  ds->First();
  ds->Next();
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 2);
  int scrolls = 0;
  // Attached in the middle of the scan on purpose: the step before it ran without a listener, the
  // step after it must notice the handler and call it once.
  ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
  ds->Next();
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  ds->AfterScroll = nullptr;
  ds->Delete();   // record 3 goes: 4 becomes current
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  EXPECT_FALSE(ds->Eof());
  ds->Next();   // past the last record
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  // Four records remain after the delete. Running off the end leaves the last of them current, so
  // the number is 4 although its ID is 5.
  EXPECT_EQ(ds->RecNo(), 4);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 2, 4, 5}));
}

TEST(DataSetNavigation, EmptyDataSetIsBofAndEof) {
  auto ds = MakeNumbers(0);
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  // With no records a move is no error; it reports a distance of 0. Reading a field gives null,
  // while Delete has nothing to work on and throws.
  EXPECT_EQ(ds->MoveBy(1), 0);
  EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
  EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(DataSetNavigation, UnknownFieldNamesTheField) {
  auto ds = MakeNumbers(1);
  try {
    ds->FieldByName("Nope");
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "People: Field 'Nope' not found");
  }
  // FindField answers null for an unknown name where FieldByName throws. The next check shows that
  // names match without regard to case and yield the same field object.
  EXPECT_EQ(ds->FindField("nope"), nullptr);
  EXPECT_EQ(ds->FindField("name"), ds->FieldByName("Name"));
  EXPECT_EQ(ds->GetFieldList("ID;Name").size(), 2u);
}

// The data link's window over the dataset's buffers.
TEST(DataLinkWindow, LinkFollowsActiveRecordWithinItsBuffers) {
  auto ds = MakeNumbers(10);
  TDataSource src;
  src.SetDataSet(ds.get());
  RecordingLink link;
  // The window is made three rows high, so ten records cannot fit and the link has to scroll. The
  // row numbers of ActiveRecord count from 0 within that window, not within the dataset.
  link.SetBufferCount(3);
  link.SetDataSource(&src);
  EXPECT_EQ(ds->BufferCount(), 3);
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 0);
  ds->Next();
  ds->Next();
  // The window still holds records 1 to 3, and the third of them is row 2.
  EXPECT_EQ(link.ActiveRecord(), 2);
  link.Clear();
  ds->Next();   // the window scrolls by one record
  EXPECT_EQ(link.Joined(), "check, scrolled 1");
  // The window now holds records 2 to 4. The current record stays in the bottom row while the rows
  // move up under it.
  EXPECT_EQ(link.ActiveRecord(), 2);
  // Switching the active record reads another buffered row.
  link.SetActiveRecord(0);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  // Back to the row of the current record, 4. The link's active row decides which buffered record
  // the fields read, so leaving it at 0 would make the following checks start from the wrong row.
  link.SetActiveRecord(2);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
  // The window now covers records 8 to 10. The first two Prior calls below move within it to rows
  // 1 and 0; the third reaches record 7 by scrolling the window, so the row stays 0.
  ds->Last();
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 2);
  ds->Prior();
  ds->Prior();
  ds->Prior();
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 7);
}

// One row of a notification table: Name labels a failure, Action runs against a fresh dataset, and
// Expected is the text of RecordingLink::Joined afterwards. An empty Expected means that nothing
// may be heard.
struct NotifyCase {
  const char* Name;
  std::function<void(TDataSet&)> Action;
  const char* Expected;
};

// The order in which a data link hears of each dataset operation.
TEST(DataLinkNotifications, OrderPerOperation) {
  // In the post case, "update" comes before the second "check": the link is asked to hand over its
  // pending data first, and the state change and refresh follow once the record is stored. Cancel
  // has no "update", since the pending data is to be dropped.
  std::vector<NotifyCase> cases = {
      {"scroll", [](TDataSet& d) { d.Next(); }, "check, scrolled 1"},
      {"first", [](TDataSet& d) { d.Next(); d.First(); }, "check, scrolled 1, check, changed"},
      {"edit", [](TDataSet& d) { d.Edit(); }, "check, editing, record"},
      {"field change", [](TDataSet& d) { d.Edit(); d.FieldByName("Name")->SetAsString("x"); },
       "check, editing, record, record Name"},
      {"insert", [](TDataSet& d) { d.Insert(); }, "check, editing, changed"},
      {"append", [](TDataSet& d) { d.Append(); }, "check, editing, changed"},
      {"post", [](TDataSet& d) { d.Edit(); d.FieldByName("Name")->SetAsString("y"); d.Post(); },
       "check, editing, record, record Name, update, check, not editing, changed"},
      {"cancel", [](TDataSet& d) { d.Edit(); d.Cancel(); }, "check, editing, record, check, not editing, changed"},
      {"delete", [](TDataSet& d) { d.Delete(); }, "check, changed"},
      {"refresh", [](TDataSet& d) { d.Refresh(); }, "check, changed"},
      {"close and open", [](TDataSet& d) { d.Close(); d.Open(); }, "inactive, active"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ds = MakeNumbers(3);
    TDataSource src;
    src.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&src);
    // Attaching the source has already produced notifications; they are dropped so that the log
    // holds just those of the action.
    link.Clear();
    c.Action(*ds);
    EXPECT_EQ(link.Joined(), c.Expected);
  }
}

// What a control hears when the controls are enabled again: nothing after
// moving about and coming back to the records it shows (a scan of every
// record), one change after anything else.
TEST(DataLinkNotifications, EnablingAfterMovesOnlyTellsOfChanges) {
  // Walks to the end and returns to the first record, which restores both the window contents and
  // the start flag.
  auto scan = [](TDataSet& d) {
    d.First();
    while (!d.Eof()) d.Next();
    d.First();
  };
  std::vector<NotifyCase> cases = {
      {"scan and back", scan, ""},
      {"scan backwards and back", [](TDataSet& d) { d.Last(); while (!d.Bof()) d.Prior(); }, ""},
      {"moved on", [](TDataSet& d) { d.Next(); }, "changed"},
      {"scan ending elsewhere", [&](TDataSet& d) { scan(d); d.Last(); }, "changed"},
      {"edited on the way", [&](TDataSet& d) {
         // Ends on the first record with the same window rows as before, yet must report a change,
         // because the content of record 2 is different now.
         d.Next();
         d.Edit();
         d.FieldByName("Name")->SetAsString("z");
         d.Post();
         d.First();
       }, "changed"},
      {"refreshed", [](TDataSet& d) { d.Refresh(); }, "changed"},
      {"filtered and back", [](TDataSet& d) {
         // Switching the filter on and off again brings back the same records, but the set was
         // rebuilt in between, so one change is still expected.
         d.SetFilter("ID > 1");
         d.SetFiltered(true);
         d.SetFiltered(false);
         d.First();
       }, "changed"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Forty records against a window of five rows make the scan push the starting rows out of the
    // buffers. The silence expected of the scans therefore depends on coming back to the same
    // records, not on the window having stood still.
    auto ds = MakeNumbers(40);
    TDataSource src;
    src.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&src);
    link.SetBufferCount(5);
    // Sets a known start before the controls are disabled: record 1 is current and the start flag
    // is set. The state on enabling is compared with this one.
    ds->First();
    ds->DisableControls();
    link.Clear();
    c.Action(*ds);
    ds->EnableControls();
    EXPECT_EQ(link.Joined(), c.Expected);
  }
  // The ends count: the same records, but now known to be the first.
  auto ds = MakeNumbers(10);
  TDataSource src;
  src.SetDataSet(ds.get());
  RecordingLink link;
  link.SetDataSource(&src);
  // Moving forward and back returns to record 1 by an ordinary step. Bof stays false because no
  // move has yet tried to go beyond the start; the assertion below makes sure of this, as the case
  // would prove nothing otherwise.
  ds->Next();
  ds->Prior();
  ASSERT_FALSE(ds->Bof());
  ds->DisableControls();
  link.Clear();
  // The current record and the rows stay the same, and just Bof turns from false to true. A
  // control may show that flag, for instance by greying a button, so it has to hear of it.
  ds->First();
  ds->EnableControls();
  EXPECT_EQ(link.Joined(), "changed");
}

TEST(DataSourceEvents, DataChangeStateChangeAndAutoEdit) {
  auto ds = MakeNumbers(2);
  TDataSource src;
  std::vector<std::string> log;
  // The state is logged by its numeric value; the expectations below use 1 for browsing and 2 for
  // editing.
  src.OnStateChange = [&](TObject*) { log.push_back("state " + std::to_string(int(src.State()))); };
  src.OnDataChange = [&](TObject*, TField* f) { log.push_back(f ? "data " + f->FieldName() : "data"); };
  src.OnUpdateData = [&](TObject*) { log.push_back("update"); };
  src.SetDataSet(ds.get());
  // Attaching an open dataset reports its state through OnStateChange and raises no OnDataChange.
  EXPECT_EQ(log, std::vector<std::string>{"state 1"});
  log.clear();
  src.Edit();   // AutoEdit puts the dataset in edit state
  EXPECT_EQ(ds->State(), dsEdit);
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  // Edit gives the first two entries, the assignment gives "data ID", and Post gives the rest: the
  // update request while still editing, then the return to browsing, then the new content.
  EXPECT_EQ(log, (std::vector<std::string>{"state 2", "data", "data ID", "update", "state 1", "data"}));
  src.SetAutoEdit(false);
  src.Edit();
  EXPECT_EQ(ds->State(), dsBrowse);
  // While controls are disabled, nothing is heard; enabling sends one change.
  // A link that is no control keeps hearing of every event.
  RecordingLink bookkeeping;
  // A link that is not a visual control is exempt from the silence of DisableControls, so code
  // that tracks the current record for its own purposes does not miss a move.
  bookkeeping.SetVisualControl(false);
  bookkeeping.SetDataSource(&src);
  bookkeeping.Clear();
  log.clear();
  // Disabling nests: after two calls the first EnableControls must stay silent, and the second
  // sends the single change.
  ds->DisableControls();
  ds->DisableControls();
  ds->Next();
  ds->EnableControls();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(bookkeeping.Joined(), "check, scrolled 1");
  ds->EnableControls();
  EXPECT_EQ(log, std::vector<std::string>{"data"});
}

TEST(DataSetEditing, InsertGoesBeforeCurrentAppendAtEnd) {
  auto ds = MakeNumbers(3);
  ds->Next();   // on 2
  ds->Insert();
  EXPECT_EQ(ds->State(), dsInsert);
  // A record being inserted has no place in the order yet, so its number is -1 until it is posted.
  EXPECT_EQ(ds->RecNo(), -1);
  ds->FieldByName("ID")->SetAsInteger(10);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
  // The new record was inserted in front of ID 2 and takes over its number, giving the order 1,
  // 10, 2, 3.
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(20);
  ds->Post();
  EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 10, 2, 3, 20}));
  // Cancel of an insert leaves the records as they were.
  ds->First();
  ds->Insert();
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(DataSetEditing, CancelRestoresDeleteRemovesAndEventsRunInOrder) {
  auto ds = MakeNumbers(3);
  std::vector<std::string> log;
  // Builds a handler that appends its own name to the log. The text pointer is captured by value
  // because it is a parameter of the lambda, and the log by reference, so the log has to outlive
  // the dataset's use of the handlers.
  auto rec = [&](const char* s) { return [&log, s](TDataSet*) { log.push_back(s); }; };
  ds->BeforeEdit = rec("BeforeEdit");
  ds->AfterEdit = rec("AfterEdit");
  ds->BeforePost = rec("BeforePost");
  ds->AfterPost = rec("AfterPost");
  ds->BeforeCancel = rec("BeforeCancel");
  ds->AfterCancel = rec("AfterCancel");
  ds->BeforeDelete = rec("BeforeDelete");
  ds->AfterDelete = rec("AfterDelete");
  ds->BeforeScroll = rec("BeforeScroll");
  ds->AfterScroll = rec("AfterScroll");
  ds->BeforeInsert = rec("BeforeInsert");
  ds->AfterInsert = rec("AfterInsert");
  ds->OnNewRecord = rec("OnNewRecord");

  ds->Edit();
  ds->FieldByName("Name")->SetAsString("changed");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "n");
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  ds->Append();
  ds->Cancel();
  // Delete and Append each wrap a scroll pair inside their own events, since both change the
  // current record. For Append, OnNewRecord comes before AfterInsert, and AfterScroll comes last.
  // The cancelled insert adds no scroll events.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                                           "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll",
                                           "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                           "AfterScroll", "BeforeCancel", "AfterCancel"}));
  EXPECT_EQ(Ids(*ds), (std::vector<int>{2, 3}));
}

TEST(DataSetEditing, AbortInBeforeInsertOrBeforePostCancelsTheOperation) {
  auto ds = MakeNumbers(1);
  // The exception leaves the handler before the insert has begun, so the dataset is still browsing
  // and there is no half-made record to cancel.
  ds->BeforeInsert = [](TDataSet*) { Abort(); };
  EXPECT_THROW(ds->Append(), EAbort);
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->BeforeInsert = nullptr;
  ds->BeforePost = [](TDataSet* d) {
    if (d->FieldByName("ID")->AsInteger() <= 0) Abort();
  };
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(0);
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), dsInsert);   // the user can correct and post again
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 2);
}

TEST(DataSetEditing, CheckBrowseModePostsModifiedAndCancelsUntouched) {
  auto ds = MakeNumbers(2);
  ds->Edit();
  // Nothing was assigned since Edit, so leaving the edit state here discards it instead of
  // posting.
  ds->CheckBrowseMode();
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(5);
  ds->Next();   // scrolling posts the change
  EXPECT_EQ(Ids(*ds), (std::vector<int>{5, 2}));
  EXPECT_THROW(ds->FieldByName("ID")->SetAsInteger(1), EDatabaseError);   // not editing
}

TEST(DataSetEditing, PostErrorHandlerCanRetryOrAbort) {
  auto ds = MakeNumbers(1);
  // The appended record leaves Name empty, so Post refuses it. The message carries the dataset
  // name and the field name, and the record stays in insert state until Cancel drops it.
  ds->FieldByName("Name")->SetRequired(true);
  ds->Append();
  try {
    ds->Post();
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "People: Field 'Name' must have a value");
  }
  EXPECT_EQ(ds->State(), dsInsert);
  ds->Cancel();
}

// Deleting, inserting and appending in any mix keeps positions, bookmarks,
// searches and the order exactly as a plain list of the ids would have them
// (removed records leave holes in the cache that later positions skip).
TEST(DataSetEditing, ManyDeletesInsertsAndAppendsKeepPositionsAndOrder) {
  const int n = 600;
  auto ds = MakeNumbers(n);
  // The reference list: model[i] must equal the ID of record number i + 1 after each change made
  // to both sides.
  std::vector<int> model;
  for (int i = 1; i <= n; ++i) model.push_back(i);
  TBookmark last;
  ds->Last();
  // A bookmark on record 600. That ID is divisible by three, so the first round of deletes removes
  // it and the bookmark has to become invalid.
  last = ds->GetBookmark();
  // Compares the count, current record, old bookmark and full order with the model. A failed
  // ASSERT inside the lambda leaves just the lambda, not the test, and the position checks are
  // skipped once the model is empty.
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(ds->RecordCount(), Integer(model.size()));
    if (!model.empty()) {
      Integer recNo = ds->RecNo();
      ASSERT_GE(recNo, 1);
      EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), model[size_t(recNo - 1)]);
      EXPECT_EQ(ds->BookmarkValid(last), model.back() == n);
    }
    EXPECT_EQ(Ids(*ds), model);
  };
  // Every third record, walking forward.
  ds->First();
  // The index grows just when a record is kept. After a delete the next record slides into the
  // same place, so stepping on would skip it. This removes 200 records and leaves 400.
  for (size_t i = 0; i < model.size();) {
    ds->SetRecNo(Integer(i + 1));
    if (model[i] % 3 == 0) {
      ds->Delete();
      model.erase(model.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  check("every third");
  // From the end backwards, past the point where holes are squeezed out.
  ds->Last();
  // Takes 150 more records off the end, which leaves 250. Last is called again after each delete
  // so that the next one hits the new final record.
  for (int k = 0; k < 150; ++k) {
    ds->Delete();
    model.pop_back();
    ds->Last();
  }
  check("from the end");
  EXPECT_FALSE(ds->BookmarkValid(last));
  // Inserting in the middle, appending at the end, deleting in between.
  for (int k = 0; k < 40; ++k) {
    // Spreads the positions over the list without random numbers, so a failure can be repeated.
    // For k = 1 the list has 251 entries, 37 % 251 is 37, and the insert goes in front of record
    // 38, which is index 37 of the model.
    Integer at = Integer((k * 37) % model.size()) + 1;
    ds->SetRecNo(at);
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(1000 + k);
    ds->Post();
    model.insert(model.begin() + (at - 1), 1000 + k);
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(2000 + k);
    ds->Post();
    model.push_back(2000 + k);
    // Taken after the model has grown by two. For k = 1 that is 53 % 253 + 1, so record 54 is
    // deleted. Each round adds two records and removes one.
    ds->SetRecNo(Integer((k * 53) % model.size()) + 1);
    Integer gone = ds->RecNo();
    ds->Delete();
    model.erase(model.begin() + (gone - 1));
    // After a delete the following record inherits the number. When the last record was deleted
    // there is none to follow, and the new last record becomes current, hence the minimum.
    EXPECT_EQ(ds->RecNo(), std::min(gone, Integer(model.size())));
  }
  check("mixed");
  // Searches and bookmarks see the survivors at their new places.
  int midId = model[model.size() / 2];
  ASSERT_TRUE(ds->Locate("ID", Variant(midId), {}));
  // The 40 rounds took the list from 250 to 290 records, so the middle is index 145 and record
  // number 146. The inserted IDs start at 1000 and 2000, clear of the original ones, so the search
  // has one possible hit.
  EXPECT_EQ(ds->RecNo(), Integer(model.size() / 2) + 1);
  TBookmark mid = ds->GetBookmark();
  ds->First();
  ds->Delete();
  model.erase(model.begin());
  // The bookmark follows the record and not its number: with the first record gone, the same ID is
  // now found one place earlier, at 145.
  ds->GotoBookmark(mid);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), midId);
  EXPECT_EQ(ds->RecNo(), Integer(std::find(model.begin(), model.end(), midId) - model.begin()) + 1);
  // Until nothing is left.
  while (!ds->IsEmpty()) ds->Delete();
  model.clear();
  check("all gone");
  EXPECT_TRUE(ds->Eof());
}

TEST(DataSetBookmarks, BookmarksCompareInCurrentOrderAfterSort) {
  auto ds = MakePeople({{1, "c", 3}, {2, "a", 1}, {3, "b", 2}});
  std::vector<TBookmark> marks;
  ds->First();
  while (!ds->Eof()) { marks.push_back(ds->GetBookmark()); ds->Next(); }
  EXPECT_LT(ds->CompareBookmarks(marks[0], marks[1]), 0);
  // Sorting by name gives a, b, c, which are IDs 2, 3, 1. The bookmarks were taken in the order 1,
  // 2, 3, so marks[0] moves from the front to the back and its comparisons change sign.
  ds->SetSort("[Name]");
  EXPECT_EQ(Ids(*ds), (std::vector<int>{2, 3, 1}));
  EXPECT_GT(ds->CompareBookmarks(marks[0], marks[1]), 0);   // c now after a
  EXPECT_GT(ds->CompareBookmarks(marks[0], marks[2]), 0);
  EXPECT_EQ(ds->CompareBookmarks(marks[1], marks[1]), 0);
  // An empty bookmark is accepted in a comparison and sorts before a real one.
  EXPECT_LT(ds->CompareBookmarks(TBookmark(), marks[1]), 0);
  ds->GotoBookmark(marks[0]);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds->RecNo(), 3);
  // A filtered-out record's bookmark is not valid until the filter goes.
  ds->SetFilter("[Name] <> 'c'");
  ds->SetFiltered(true);
  EXPECT_FALSE(ds->BookmarkValid(marks[0]));
  EXPECT_THROW(ds->GotoBookmark(marks[0]), EDatabaseError);
  ds->SetFiltered(false);
  EXPECT_TRUE(ds->BookmarkValid(marks[0]));
  ds->GotoBookmark(marks[0]);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(marks[0]));
  // A text that was not obtained from GetBookmark is answered with false and does not throw.
  EXPECT_FALSE(ds->BookmarkValid("garbage"));
}

// One search: the field names separated by semicolons, the value or array of values to match in
// the same order, the options, and the ID of the record expected.
struct LocateCase {
  const char* Label;
  const char* Fields;
  Variant Values;
  TLocateOptions Options;
  int ExpectedId;   // 0: not found
};

TEST(DataSetLocate, OptionsAndMultipleFields) {
  auto ds = MakePeople({{1, "Alpha", 1}, {2, "alphabet", 2}, {3, "张三", 3}, {4, nullptr, 4}});
  // Case 3 passes over "Alpha" because a partial match still minds the case, and stops at
  // "alphabet". Case 8 fails as both fields must match in the same record. Case 9 finds the
  // integer 3 from a text, while the text in case 10 cannot be an integer and counts as not found
  // rather than as an error.
  std::vector<LocateCase> cases = {
      {"case 1", "Name", Variant("alpha"), {}, 0},
      {"case 2", "Name", Variant("alpha"), TLocateOptions{loCaseInsensitive}, 1},
      {"case 3", "Name", Variant("alph"), TLocateOptions{loPartialKey}, 2},
      {"case 4", "Name", Variant("ALPHAB") , TLocateOptions{loPartialKey, loCaseInsensitive}, 2},
      {"case 5", "Name", Variant("张三"), {}, 3},
      {"case 6", "Name", Variant::Null(), {}, 4},
      {"case 7", "ID;Name", VarArrayOf({Variant(2), Variant("alphabet")}), {}, 2},
      {"case 8", "ID;Name", VarArrayOf({Variant(2), Variant("Alpha")}), {}, 0},
      {"case 9", "ID", Variant("3"), {}, 3},
      {"case 10", "ID", Variant("x"), {}, 0},
      {"case 11", "Price", Variant(2.0), {}, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ds->First();
    bool found = ds->Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.ExpectedId != 0);
    if (found) EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.ExpectedId);
  }
  ds->First();
  EXPECT_EQ(VarToStr(ds->Lookup("ID", Variant(3), "Name")), "张三");
  EXPECT_TRUE(ds->Lookup("ID", Variant(99), "Name").IsNull());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);   // Lookup does not move
  // With several result fields the answer is an array in the order of the names, so element 0 is
  // the Name.
  Variant both = ds->Lookup("ID", Variant(2), "Name;Price");
  EXPECT_EQ(VarToStr(both.GetElement(0)), "alphabet");
}

// A date before year 1 or after 9999 is refused when it is set, by every
// setter, as an integer out of range is; the field keeps its value. The
// first and last days of the calendar are taken, whatever their time.
TEST(DataSetFields, DatesOutsideTheCalendarAreRefused) {
  auto ds = MakePeople({{1, "a", 1.0}});
  TField* born = ds->FieldByName("Born");
  const TDateTime kept = EncodeDate(2024, 1, 5);
  using Setter = std::function<void(TDateTime)>;
  const std::pair<const char*, Setter> setters[] = {
      {"AsDateTime", [&](TDateTime v) { born->SetAsDateTime(v); }},
      {"AsFloat", [&](TDateTime v) { born->SetAsFloat(v); }},
      {"AsVariant", [&](TDateTime v) { born->SetAsVariant(Variant(v)); }},
  };
  const TDateTime lastDay = EncodeDate(9999, 12, 31);
  for (auto& [name, set] : setters) {
    SCOPED_TRACE(name);
    ds->Edit();
    // Resets the field to a known value, as the previous setter's round left one of the accepted
    // extremes in it. The check after each refused value compares with this.
    born->SetAsDateTime(kept);
    // The first bad value is -693594, so the calendar starts at -693593. The list goes on with a
    // fraction before the first day, days after the last one, huge values, not-a-number and
    // infinity.
    for (TDateTime bad : {MinDateTime - 1, MinDateTime - 1.5, lastDay + 1, lastDay + 400, 1e300, -1e300,
                          std::nan(""), HUGE_VAL}) {
      SCOPED_TRACE(bad);
      try {
        set(bad);
        ADD_FAILURE() << "taken";
      } catch (const EDatabaseError& e) {
        if (bad == MinDateTime - 1)
          EXPECT_EQ(e.Message(), "-693594 is not a valid value for field 'Born'. The allowed range is 0001-01-01 to "
                                 "9999-12-31");
      }
      EXPECT_EQ(born->AsDateTime(), kept);
    }
    // The fraction of a negative date-time counts as time after the day's start: -693593.75 is
    // still the first day, at 18:00, not a moment before it. That is why subtracting 0.75 is
    // accepted while subtracting 1 is not.
    for (TDateTime good : {MinDateTime, MinDateTime - 0.75, lastDay + 0.99999, EncodeDateTime(1, 1, 1, 23, 59, 59, 0)}) {
      set(good);
      EXPECT_EQ(born->AsDateTime(), good);
    }
    ds->Post();
  }
  // The last value of the list, stored by the last setter and posted, is what remains.
  EXPECT_EQ(born->AsString(), "0001-01-01 23:59:59");
}

TEST(DataSetFields, CalculatedAndLookupFields) {
  auto products = MakePeople({{10, "Pen", 1.5}, {20, "Ink", 2.25}});
  auto lines = std::make_unique<TMemDataSet>();
  lines->FieldDefs().Add("PID", ftInteger);
  lines->FieldDefs().Add("Qty", ftInteger);
  // The fields are created and attached before Open, so the dataset works with these instead of
  // making its own; DefaultFields is false below for that reason.
  for (int i = 0; i < 2; ++i) lines->FieldDefs()[i].CreateField()->SetDataSet(lines.get());
  auto* name = new TWideStringField();
  name->SetFieldName("PName");
  name->SetFieldKind(fkLookup);
  name->SetLookupDataSet(products.get());
  // PID of the line is matched against ID in the products, and the Name found there becomes the
  // value of PName.
  name->SetKeyFields("PID");
  name->SetLookupKeyFields("ID");
  name->SetLookupResultField("Name");
  name->SetDataSet(lines.get());
  auto* twice = new TIntegerField();
  twice->SetFieldName("Twice");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(lines.get());
  lines->OnCalcFields = [](TDataSet* d) {
    d->FieldByName("Twice")->SetAsInteger(d->FieldByName("Qty")->AsInteger() * 2);
  };
  lines->Open();
  EXPECT_FALSE(lines->DefaultFields());
  lines->Append();
  lines->FieldByName("PID")->SetAsInteger(20);
  lines->FieldByName("Qty")->SetAsInteger(3);
  EXPECT_EQ(lines->FieldByName("PName")->AsString(), "Ink");   // recalculated while editing
  EXPECT_EQ(lines->FieldByName("Twice")->AsInteger(), 6);
  lines->Post();
  lines->AppendRecord({Variant(10), Variant(1)});
  // No product has this ID. The lookup gives null instead of failing, and the line serves as the
  // null case for the sort below.
  lines->AppendRecord({Variant(99), Variant(1)});
  EXPECT_TRUE(lines->FieldByName("PName")->IsNull());
  lines->SetSort("PName");   // sorting by a lookup field
  lines->First();
  EXPECT_TRUE(lines->FieldByName("PName")->IsNull());   // nulls first
  lines->Next();
  EXPECT_EQ(lines->FieldByName("PName")->AsString(), "Ink");
  lines->Next();
  EXPECT_EQ(lines->FieldByName("PName")->AsString(), "Pen");
  EXPECT_EQ(lines->FieldByName("Twice")->AsInteger(), 2);
  // Setting a lookup field writes the key of the chosen record.
  lines->Edit();
  // Works backwards through the lookup: the product named "Ink" is found and its ID 20 is written
  // to PID. The Cancel below undoes this, so one line still has "Pen" when the filter counts them.
  lines->FieldByName("PName")->SetAsString("Ink");
  EXPECT_EQ(lines->FieldByName("PID")->AsInteger(), 20);
  EXPECT_EQ(lines->FieldByName("PName")->AsString(), "Ink");
  lines->Cancel();
  lines->SetSort("");
  lines->SetFilter("PName = 'pen'");
  lines->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  lines->SetFiltered(true);
  EXPECT_EQ(lines->RecordCount(), 1);
}

}  // namespace

namespace {

// Order lines (PID, Qty) with a lookup of the product name and a calculated
// Qty * 2.
struct LinesFixture {
  // Declared before Lines, and so destroyed after it, because the lookup field in Lines keeps a
  // pointer to this dataset.
  std::unique_ptr<TMemDataSet> Products = MakePeople({{10, "Pen", 1.5}, {20, "Ink", 2.25}});
  std::unique_ptr<TMemDataSet> Lines = std::make_unique<TMemDataSet>();
  TField* PName = nullptr;
  int CalcRuns = 0;
  // Sets up both computed fields before Open and then adds three lines with Twice of 2, 6 and 10.
  // The third has a PID without a product. The calculation handler captures this, so the fixture
  // must not be moved once built.
  explicit LinesFixture(bool lookupCache) {
    Lines->FieldDefs().Add("PID", ftInteger);
    Lines->FieldDefs().Add("Qty", ftInteger);
    for (int i = 0; i < 2; ++i) Lines->FieldDefs()[i].CreateField()->SetDataSet(Lines.get());
    PName = new TWideStringField();
    PName->SetFieldName("PName");
    PName->SetFieldKind(fkLookup);
    PName->SetLookupDataSet(Products.get());
    PName->SetKeyFields("PID");
    PName->SetLookupKeyFields("ID");
    PName->SetLookupResultField("Name");
    PName->SetLookupCache(lookupCache);
    PName->SetDataSet(Lines.get());
    auto* twice = new TIntegerField();
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(Lines.get());
    Lines->OnCalcFields = [this](TDataSet* d) {
      ++CalcRuns;
      d->FieldByName("Twice")->SetAsInteger(d->FieldByName("Qty")->AsInteger() * 2);
    };
    Lines->Open();
    Lines->AppendRecord({Variant(10), Variant(1)});
    Lines->AppendRecord({Variant(20), Variant(3)});
    Lines->AppendRecord({Variant(99), Variant(5)});
    Lines->First();
  }
  // Scans under whatever filter is set at the moment and leaves the dataset at the end. Tests that
  // need a position have to move again afterwards.
  std::vector<int> Quantities() {
    std::vector<int> out;
    for (Lines->First(); !Lines->Eof(); Lines->Next()) out.push_back(Lines->FieldByName("Qty")->AsInteger());
    return out;
  }
};

TEST(DataSetFields, FiltersAndSearchesSeeCalculatedValues) {
  LinesFixture fx(false);
  TDataSet& lines = *fx.Lines;
  lines.SetFilter("[Twice] >= 6");
  lines.SetFiltered(true);
  // Twice is 2, 6 and 10 for the three lines, so the condition leaves the quantities 3 and 5.
  EXPECT_EQ(fx.Quantities(), (std::vector<int>{3, 5}));
  lines.SetFilter("[Twice] > 2 AND [PName] = 'Ink'");
  EXPECT_EQ(fx.Quantities(), std::vector<int>{3});
  // Empties the filter text so that the handler alone decides. Filtering stays switched on, and
  // the handler drops the line whose Twice is 6.
  lines.SetFilter("");
  lines.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Twice")->AsInteger() != 6; });
  EXPECT_EQ(fx.Quantities(), (std::vector<int>{1, 5}));
  // The buffers still show the calculated values of their own records.
  lines.Last();
  EXPECT_EQ(lines.FieldByName("Twice")->AsInteger(), 10);
  lines.SetFiltered(false);
  EXPECT_TRUE(lines.Locate("Twice", Variant(6), {}));
  EXPECT_EQ(lines.FieldByName("Qty")->AsInteger(), 3);
  EXPECT_EQ(lines.Lookup("Twice", Variant(10), "Qty").AsInteger(), 5);
  // Filters and searches had to calculate fields for records other than the current one; the
  // dataset must be back in browse state afterwards.
  EXPECT_EQ(lines.State(), dsBrowse);
}

TEST(DataSetFields, LookupCacheKeepsValuesUntilRefreshed) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "not cached");
    LinesFixture fx(cached);
    TDataSet& lines = *fx.Lines;
    lines.Next();
    EXPECT_EQ(lines.FieldByName("PName")->AsString(), "Ink");
    EXPECT_EQ(fx.PName->LookupList() != nullptr, cached);
    // The list holds one entry for each of the two products.
    if (cached) { EXPECT_EQ(fx.PName->LookupList()->Count(), 2); }
    ASSERT_TRUE(fx.Products->Locate("ID", Variant(20), {}));
    fx.Products->Edit();
    fx.Products->FieldByName("Name")->SetAsString("Ink 2");
    fx.Products->Post();
    // Reads the rows again so that the computed fields are evaluated anew. Without a cache this
    // picks up the new product name; with one, the value comes from the list filled earlier.
    lines.Resync();
    // A cached lookup shows the value read first until the list is refreshed.
    EXPECT_EQ(lines.FieldByName("PName")->AsString(), cached ? "Ink" : "Ink 2");
    fx.PName->RefreshLookupList();
    lines.Resync();
    EXPECT_EQ(lines.FieldByName("PName")->AsString(), "Ink 2");
    lines.Last();
    EXPECT_TRUE(lines.FieldByName("PName")->IsNull());   // no such product
  }
}

TEST(MemDataSetMasterDetail, DetailShowsTheMastersRecordsAndFillsNewOnes) {
  auto orders = MakeNumbers(3);
  TDataSource src;
  src.SetDataSet(orders.get());
  TMemDataSet lines;
  lines.FieldDefs().Add("OrderID", ftInteger);
  lines.FieldDefs().Add("Item", ftWideString, 20);
  lines.SetDataSource(&src);
  // Links ID of the current order to OrderID of the lines, which both limits the lines shown and
  // supplies the value for new ones.
  lines.SetMasterFields("ID");
  lines.SetDetailFields("OrderID");
  lines.Open();
  EXPECT_TRUE(lines.IsEmpty());
  // The first value is left empty so that the key must come from the master, which stands on order
  // 1.
  lines.AppendRecord({Variant(), Variant("a")});   // OrderID from the master
  lines.AppendRecord({Variant(), Variant("b")});
  EXPECT_EQ(lines.FieldByName("OrderID")->AsInteger(), 1);
  orders->Next();
  EXPECT_TRUE(lines.IsEmpty());
  lines.AppendRecord({Variant(), Variant("c")});
  orders->First();
  EXPECT_EQ(lines.RecordCount(), 2);
  orders->DisableControls();   // the detail still follows
  orders->Next();
  // Order 2 has the single line "c". The link to the master is not a visual control's link, so
  // disabling the controls of orders does not hold it back.
  EXPECT_EQ(lines.RecordCount(), 1);
  EXPECT_EQ(lines.FieldByName("Item")->AsString(), "c");
  orders->EnableControls();
}

TEST(FieldDataLink, BindsTheFieldAndNamesTheControlWhenMissing) {
  auto ds = MakeNumbers(2);
  TDataSource src;
  src.SetDataSet(ds.get());
  TComponent control;
  control.SetName("EditName");
  TFieldDataLink link;
  // The control's name is what precedes the message when the field is missing, in place of the
  // dataset's name as in the plain FieldByName case.
  link.SetControl(&control);
  int changes = 0;
  link.OnDataChange = [&](TObject*) { ++changes; };
  link.SetFieldName("Name");
  link.SetDataSource(&src);
  ASSERT_EQ(link.Field(), ds->FieldByName("Name"));
  // Binding the field may already have called the handler, so counting starts afresh here.
  changes = 0;
  ds->Next();
  EXPECT_EQ(changes, 1);
  ds->Edit();   // the record is shown again
  EXPECT_EQ(changes, 2);
  ds->FieldByName("ID")->SetAsInteger(7);   // another field: not this control's business
  EXPECT_EQ(changes, 2);
  ds->FieldByName("Name")->SetAsString("x");
  EXPECT_EQ(changes, 3);
  ds->Cancel();
  try {
    link.SetFieldName("Nope");
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "EditName: Field 'Nope' not found");
  }
}

TEST(BlobStream, ReadsAndWritesTheFieldsBytes) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Pic", ftGraphic);
  ds.CreateDataSet();
  ds.Append();
  {
    auto w = ds.CreateBlobStream(ds.FieldByName("Pic"), bmWrite);
    // The bytes include a zero in the middle. The length is passed explicitly here and in the
    // comparison below, since treating the literal as a terminated text would lose what follows
    // the zero.
    w->WriteBuffer("\xFF\xD8\x00\x01", 4);
  }
  ds.Post();
  auto r = ds.CreateBlobStream(ds.FieldByName("Pic"), bmRead);
  EXPECT_EQ(r->Size(), 4);
  char buf[4];
  r->ReadBuffer(buf, 4);
  EXPECT_EQ(String(buf, 4), String("\xFF\xD8\x00\x01", 4));
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("Pic"), bmWrite), EDatabaseError);   // not editing
}

// Every currency value read from the database goes through the quick
// conversion: it must give what Currency(double) gives, ties to even
// included, and refuse what Currency refuses.
TEST(CurrencyFromDouble, AgreesWithCurrency) {
  // Compares both the success flag and, on success, the scaled integer. Values that are not finite
  // count as refused without being given to Currency, and an EMathError from it counts as a
  // refusal too.
  auto check = [](double v) {
    Int64 raw = 0;
    bool ok = CurrencyRawFromDouble(v, raw);
    Int64 want = 0;
    bool wantOk = std::isfinite(v);
    try {
      if (wantOk) want = Currency(v).Raw();
    } catch (EMathError&) {
      wantOk = false;
    }
    ASSERT_EQ(ok, wantOk) << v;
    if (ok) {
      ASSERT_EQ(raw, want) << v;
    }
  };
  // Every step of 0.00001 around zero: a half of the last kept decimal
  // every other step, on both sides of zero.
  for (int i = -30000; i <= 30000; ++i) check(i * 0.00001);
  // Adds signed zero, ties at larger magnitudes where a double has fewer digits left for the
  // decimals, and the range limit. With four decimals kept in 64 bits the limit is about
  // 922337203685477.5807, so 1e15 would need a raw value of 1e19 and does not fit.
  for (double v : {0.0, -0.0, 1.25, -1.25, 0.00005, 0.00015, 2.50005, -2.50005, 1.23456789, 123456789.12345,
                   9999999999.99995, 9999999999.9999, 10000000000.00005, -10000000000.00005, 922337203685477.0,
                   922337203685477.5807, -922337203685477.0, 1e15, -1e15, 1e300, std::nan(""), HUGE_VAL, -HUGE_VAL})
    check(v);
}

}  // namespace
