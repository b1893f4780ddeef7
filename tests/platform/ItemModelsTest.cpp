// Qt's item-model tester over the models behind the list view, the string grid
// and the list box: every change the controls make keeps the model consistent
// with what it announced to the views.
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "WidgetTestSupport.h"
#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/Grids.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

// Collects what the tester reports (it reports through warnings in this mode).
class ModelTesterLog {
public:
    // Clears messages left by an earlier log, then installs a capture-less lambda; only such a
    // lambda converts to the plain function pointer a message handler must be, which is why the
    // messages live in a static list rather than in a member.
    ModelTesterLog() {
        Messages().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Only non-debug messages of the qt.modeltest category are kept, so other warnings
            // from the controls do not fail a step.
            if (type != QtDebugMsg && context.category && QByteArray(context.category) == "qt.modeltest")
                Messages() << text;
        });
    }
    // Restores whatever handler was active before, so later tests log as usual.
    ~ModelTesterLog() { qInstallMessageHandler(previous_); }
    static QStringList& Messages() {
        static QStringList messages;
        return messages;
    }

private:
    QtMessageHandler previous_;
};

// Runs each step with a tester watching the model of the control's view; the
// model is looked up again after each step (a control may swap its view).
template <class Control>
void CheckModelThrough(Control* control, const std::vector<std::pair<const char*, std::function<void()>>>& steps) {
    ModelTesterLog log;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QAbstractItemModel* watched = nullptr;
    // Recreates the tester only when the view shows a different model; assigning the new tester to
    // the unique_ptr destroys the one watching the old model. A failed ASSERT returns from this
    // lambda only.
    auto watch = [&] {
        auto* view = test::WidgetOf<QAbstractItemView>(control);
        ASSERT_NE(view, nullptr);
        if (view->model() == watched) return;
        watched = view->model();
        tester = std::make_unique<QAbstractItemModelTester>(watched,
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
    };
    watch();
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // The model is looked up again after each step, so a step that replaces the view's model
        // is checked from then on.
        watch();
        // Each step must end with no tester report; the list is cleared afterwards, so a report is
        // charged only to the step that caused it.
        EXPECT_TRUE(ModelTesterLog::Messages().isEmpty()) << ModelTesterLog::Messages().join('\n').toStdString();
        ModelTesterLog::Messages().clear();
    }
}

TEST(ItemModels, TheListViewModelStaysConsistentThroughItsChanges) {
    auto* form = TForm::Create<TForm>(nullptr);
    auto* lv = new TListView(form);
    lv->SetParent(form);
    lv->SetBounds(0, 0, 300, 200);
    form->Show();
    // Adds one row: a caption plus one sub-item per further column.
    auto add = [lv](const QString& caption, const QStringList& sub) {
        TListItem* item = lv->Items()->Add();
        item->SetCaption(caption);
        for (const QString& s : sub) item->SubItems()->Add(s);
        return item;
    };
    CheckModelThrough(lv, {
        {"columns in report style", [&] {
             lv->SetViewStyle(vsReport);
             for (const char* c : {"Code", "Name", "Dept"}) lv->Columns()->Add()->SetCaption(c);
         }},
        {"items added", [&] {
             add("3", {"Chen", "Sales"});
             add("1", {"Wang", "HR"});
             add("2", {"Li", "IT"});
         }},
        {"inserted at the top", [&] { lv->Items()->Insert(0)->SetCaption("0"); }},
        {"caption and sub-item changed", [&] {
             lv->Items()->Item(1)->SetCaption("3b");
             lv->Items()->Item(2)->SubItems()->Put(0, "Zhao");
         }},
        {"sorted", [&] {
             lv->SetSortType(stText);
             lv->AlphaSort();
         }},
        {"custom order", [&] {
             // The comparator reverses caption order. Traced from the steps before, captions 0,
             // 3b, 1, 2 sort by text to 0, 1, 2, 3b. This step turns them into 3b, 2, 1, 0, so the
             // delete that follows removes 2.
             lv->CustomSort([](TListItem* a, TListItem* b) { return b->Caption().compare(a->Caption()); });
         }},
        {"deleted", [&] { lv->Items()->Delete(1); }},
        {"many added in one update", [&] {
             // Fifty rows with captions 100 to 149, added between BeginUpdate and EndUpdate, check
             // the model after a batched change.
             lv->Items()->BeginUpdate();
             for (int i = 0; i < 50; ++i) add(QString::number(100 + i), {"x", "y"});
             lv->Items()->EndUpdate();
         }},
        {"a column removed", [&] { lv->Columns()->Delete(2); }},
        {"list style", [&] { lv->SetViewStyle(vsList); }},
        {"back to report", [&] { lv->SetViewStyle(vsReport); }},
        {"columns cleared", [&] { lv->Columns()->Clear(); }},
        {"cleared", [&] { lv->Items()->Clear(); }},
    });
    form->Free();
}

TEST(ItemModels, TheGridModelStaysConsistentThroughItsChanges) {
    auto* form = TForm::Create<TForm>(nullptr);
    auto* grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 300, 200);
    form->Show();
    CheckModelThrough(grid, {
        {"sized", [&] {
             grid->SetColCount(4);
             grid->SetRowCount(6);
         }},
        {"cells written", [&] {
             // Fills the whole 4 by 6 grid with column:row text, such as "2:5" for column 2, row
             // 5.
             for (int r = 0; r < 6; ++r)
                 for (int c = 0; c < 4; ++c) grid->SetCells(c, r, QString("%1:%2").arg(c).arg(r));
         }},
        {"a row replaced", [&] {
             TStringList row;
             row.SetCommaText("a,b,c,d");
             grid->SetRows(2, &row);
         }},
        {"no fixed row or column", [&] {
             grid->SetFixedRows(0);
             grid->SetFixedCols(0);
         }},
        {"two fixed of each", [&] {
             grid->SetFixedRows(2);
             grid->SetFixedCols(2);
         }},
        {"grown", [&] {
             grid->SetColCount(9);
             grid->SetRowCount(30);
         }},
        {"shrunk", [&] {
             // Rows shrink before columns, so each removal is checked against the size left by the
             // other.
             grid->SetRowCount(3);
             grid->SetColCount(3);
         }},
        {"moved and scrolled", [&] {
             // Rows grow to 40 first, so that row 35 and top row 20 are in range.
             grid->SetRowCount(40);
             grid->SetRow(35);
             grid->SetTopRow(20);
         }},
    });
    form->Free();
}

TEST(ItemModels, TheListBoxModelStaysConsistentThroughItsChanges) {
    auto* form = TForm::Create<TForm>(nullptr);
    auto* list = new TListBox(form);
    list->SetParent(form);
    list->SetBounds(0, 0, 200, 150);
    form->Show();
    CheckModelThrough(list, {
        {"items added", [&] {
             // Three items, then index 1 selects d.
             for (const char* s : {"b", "d", "a"}) list->Items()->Add(s);
             list->SetItemIndex(1);
         }},
        {"one changed", [&] { list->Items()->Put(0, "c"); }},
        {"sorted", [&] { list->SetSorted(true); }},
        {"multi-select", [&] {
             // Multi-select is switched on before rows 0 and 2 are selected.
             list->SetMultiSelect(true);
             list->SetSelected(0, true);
             list->SetSelected(2, true);
         }},
        {"deleted", [&] { list->Items()->Delete(1); }},
        {"owner-drawn", [&] { list->SetStyle(lbOwnerDrawFixed); }},
        {"cleared", [&] { list->Clear(); }},
    });
    form->Free();
}

}  // namespace
}  // namespace kv
