// Opening the payroll dialog of the shipped module as a host does, against a bare
// Qt dialog with the same widgets, measured in one run (offscreen). The dialog:
// GetController, the work center and the five host parameters, Initialize, the
// form shown (SetVisible) and painted once. The baseline: a plain Qt dialog that
// mirrors the payroll window's widget tree once (the same kinds - edits, combo
// boxes, buttons, check and radio boxes, labels, group boxes, lists, spin boxes,
// the tab pages - in the same number, places and texts), made, shown and painted
// once. Closing is not measured. The ratio of the two is printed after the table.
//
// The mirror copies each widget's state that decides how much Qt builds and paints
// for it, not only its kind: a combo box with its own text is editable (Qt gives it
// a line edit and a completer), edits that are read-only stay so, check and radio
// boxes keep their check, buttons with an icon get one of the same size, and a list
// is a list or a tree as in the dialog, with its view mode, columns, header and rows.
// A mirror without them would be cheaper than the dialog for reasons that are not
// the dialog's overhead, and flatter the ratio.
#include <QAbstractSpinBox>
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DialogBench.h"
#include "HostSupport.h"
#include "Installation.h"
#include "WorkCenter.h"

namespace kv {
namespace {

using bench::Drain;
using bench::PaintOnce;


struct Host {
    e2e::LoadedModule Module;
    Variant WorkCenter;
};
Host* TheHost = nullptr;

// ---- the mirror: one plain Qt widget per widget of the payroll window ---------------

// What the mirror builds for one source widget: the kind, its texts and place.
struct MirrorNode {
    enum Kind { Plain, Edit, Combo, Push, Tool, Check, Radio, Label, Group, List, Tree, Memo, Spin, Tabs } kind = Plain;
    QRect geometry;
    bool visible = true;
    QString text;
    QString mask;
    QStringList items;
    bool editable = false;  // a combo box with its own text
    bool readOnly = false;  // an edit
    bool checked = false;   // a check or radio box
    QSize iconSize;         // a button's icon, none when empty
    QListView::ViewMode viewMode = QListView::ListMode;
    int rows = 0;           // a list's or tree's rows
    QStringList columns;    // a tree's column titles
    bool header = true;     // a tree's header shown
    bool rootDecorated = true;
    std::vector<MirrorNode> children;
};

// Widgets Qt makes inside a composite widget (a tab widget's bar and stack, a
// list's viewport and scroll bars, a spin box's edit) come with the composite.
bool OwnsItsChildren(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w);
}

MirrorNode Describe(const QWidget* w) {
    MirrorNode node;
    node.geometry = w->geometry();
    node.visible = w->isVisibleTo(w->parentWidget() ? w->parentWidget() : w);
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        node.kind = MirrorNode::Edit;
        node.text = e->text();
        node.mask = e->inputMask();
        node.readOnly = e->isReadOnly();
    } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
        node.kind = MirrorNode::Combo;
        for (int i = 0; i < c->count(); ++i) node.items << c->itemText(i);
        node.editable = c->isEditable();
        if (node.editable) node.text = c->currentText();
    } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        node.kind = qobject_cast<const QCheckBox*>(w)      ? MirrorNode::Check
                    : qobject_cast<const QRadioButton*>(w) ? MirrorNode::Radio
                    : qobject_cast<const QToolButton*>(w)  ? MirrorNode::Tool
                                                           : MirrorNode::Push;
        node.text = b->text();
        node.checked = b->isChecked();
        if (!b->icon().isNull()) node.iconSize = b->iconSize();
    } else if (auto* l = qobject_cast<const QLabel*>(w)) {
        node.kind = MirrorNode::Label;
        node.text = l->text();
    } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        node.kind = MirrorNode::Group;
        node.text = g->title();
    } else if (auto* tree = qobject_cast<const QTreeView*>(w)) {
        node.kind = MirrorNode::Tree;
        if (QAbstractItemModel* model = tree->model()) {
            node.rows = model->rowCount();
            for (int i = 0; i < model->columnCount(); ++i)
                node.columns << model->headerData(i, Qt::Horizontal).toString();
        }
        node.header = !tree->isHeaderHidden();
        node.rootDecorated = tree->rootIsDecorated();
    } else if (auto* list = qobject_cast<const QListView*>(w)) {
        node.kind = MirrorNode::List;
        node.viewMode = list->viewMode();
        if (list->model()) node.rows = list->model()->rowCount();
    } else if (qobject_cast<const QPlainTextEdit*>(w)) {
        node.kind = MirrorNode::Memo;
    } else if (qobject_cast<const QAbstractScrollArea*>(w)) {
        node.kind = MirrorNode::List;
    } else if (qobject_cast<const QAbstractSpinBox*>(w)) {
        node.kind = MirrorNode::Spin;
    } else if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        node.kind = MirrorNode::Tabs;
        for (int i = 0; i < tabs->count(); ++i) {
            MirrorNode page = Describe(tabs->widget(i));
            page.text = tabs->tabText(i);
            node.children.push_back(std::move(page));
        }
        return node;
    }
    if (OwnsItsChildren(w)) return node;
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) node.children.push_back(Describe(child));
    return node;
}

QWidget* Build(const MirrorNode& node, QWidget* parent) {
    QWidget* w = nullptr;
    switch (node.kind) {
    case MirrorNode::Edit: {
        auto* e = new QLineEdit(parent);
        if (!node.mask.isEmpty()) e->setInputMask(node.mask);
        e->setText(node.text);
        e->setReadOnly(node.readOnly);
        w = e;
        break;
    }
    case MirrorNode::Combo: {
        auto* c = new QComboBox(parent);
        c->setEditable(node.editable);
        c->addItems(node.items);
        if (node.editable) c->setEditText(node.text);
        w = c;
        break;
    }
    case MirrorNode::Push:
    case MirrorNode::Tool:
    case MirrorNode::Check:
    case MirrorNode::Radio: {
        QAbstractButton* b = node.kind == MirrorNode::Push    ? static_cast<QAbstractButton*>(new QPushButton(parent))
                             : node.kind == MirrorNode::Tool  ? new QToolButton(parent)
                             : node.kind == MirrorNode::Check ? static_cast<QAbstractButton*>(new QCheckBox(parent))
                                                              : new QRadioButton(parent);
        b->setText(node.text);
        if (node.checked) b->setChecked(true);
        if (node.iconSize.isValid()) {
            QPixmap icon(node.iconSize);
            icon.fill(Qt::darkCyan);
            b->setIcon(icon);
            b->setIconSize(node.iconSize);
        }
        w = b;
        break;
    }
    case MirrorNode::Label: w = new QLabel(node.text, parent); break;
    case MirrorNode::Group: w = new QGroupBox(node.text, parent); break;
    case MirrorNode::List: {
        auto* list = new QListWidget(parent);
        list->setViewMode(node.viewMode);
        for (int i = 0; i < node.rows; ++i) list->addItem(QString::number(i + 1));
        w = list;
        break;
    }
    case MirrorNode::Tree: {
        auto* tree = new QTreeWidget(parent);
        tree->setColumnCount(static_cast<int>(node.columns.size()));
        if (!node.columns.isEmpty()) tree->setHeaderLabels(node.columns);
        tree->setHeaderHidden(!node.header);
        tree->setRootIsDecorated(node.rootDecorated);
        for (int i = 0; i < node.rows; ++i) new QTreeWidgetItem(tree, QStringList(QString::number(i + 1)));
        w = tree;
        break;
    }
    case MirrorNode::Memo: w = new QPlainTextEdit(parent); break;
    case MirrorNode::Spin: w = new QSpinBox(parent); break;
    case MirrorNode::Tabs: {
        auto* tabs = new QTabWidget(parent);
        for (const MirrorNode& page : node.children) {
            auto* p = new QWidget;
            for (const MirrorNode& child : page.children) Build(child, p);
            tabs->addTab(p, page.text);
        }
        tabs->setGeometry(node.geometry);
        tabs->setVisible(node.visible);
        return tabs;
    }
    case MirrorNode::Plain: w = new QWidget(parent); break;
    }
    for (const MirrorNode& child : node.children) Build(child, w);
    w->setGeometry(node.geometry);
    if (!node.visible) w->hide();
    return w;
}

MirrorNode* TheMirror = nullptr;
QSize TheMirrorSize;

QDialog* NewMirrorDialog() {
    auto* dialog = new QDialog;
    dialog->resize(TheMirrorSize);
    for (const MirrorNode& child : TheMirror->children) Build(child, dialog);
    return dialog;
}

// ---- the two measurements -------------------------------------------------------------

void BM_PayrollDialogOpen(benchmark::State& state) {
    int widgets = 0;
    for (auto _ : state) {
        std::unique_ptr<TDLLBaseController> controller(TheHost->Module.GetController());
        controller->HostObject = TheHost->WorkCenter;
        if (controller->Initialize(e2e::HostParameters()) != 0) {
            state.SkipWithError("Initialize refused the host's parameters");
            break;
        }
        controller->SetVisible(WordTrue);
        QWidget* window = QWidget::find(static_cast<WId>(controller->GetHandle()));
        if (!window || !PaintOnce(window)) {
            state.SkipWithError("the form was not shown and painted");
            break;
        }
        widgets = static_cast<int>(window->findChildren<QWidget*>().size()) + 1;
        state.PauseTiming();
        controller.reset();
        Drain();
        state.ResumeTiming();
    }
    state.counters["widgets"] = widgets;
}

void BM_BareMirrorDialogOpen(benchmark::State& state) { bench::OpenBareDialogs(state, [] { return NewMirrorDialog(); }); }

BENCHMARK(BM_PayrollDialogOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMirrorDialogOpen)->Unit(benchmark::kMillisecond);

// The payroll window's tree, read once from a dialog opened for that purpose.
bool CaptureMirror(MirrorNode& mirror) {
    std::unique_ptr<TDLLBaseController> controller(TheHost->Module.GetController());
    controller->HostObject = TheHost->WorkCenter;
    if (controller->Initialize(e2e::HostParameters()) != 0) return false;
    controller->SetVisible(WordTrue);
    QWidget* window = QWidget::find(static_cast<WId>(controller->GetHandle()));
    if (!window || !PaintOnce(window)) return false;
    mirror = Describe(window);
    TheMirrorSize = window->size();
    controller.reset();
    Drain();
    return true;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string bin = std::getenv("KV_BIN_DIR") ? std::getenv("KV_BIN_DIR") : KV_EDITION_BIN_DIR;
    kv::e2e::Installation install(bin);
    kv::Host host{kv::e2e::LoadedModule::Load(bin + "/HRWR07C.so"), kv::Variant()};
    if (!host.Module.Error.empty()) {
        std::fprintf(stderr, "%s\n", host.Module.Error.c_str());
        return 1;
    }
    host.WorkCenter = kv::CreateWorkCenterManager(install.Options());
    kv::TheHost = &host;
    kv::MirrorNode mirror;
    if (!kv::CaptureMirror(mirror)) {
        std::fprintf(stderr, "the payroll dialog could not be opened\n");
        return 1;
    }
    kv::TheMirror = &mirror;
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::bench::DialogRatioReporter reporter("BM_PayrollDialogOpen", "BM_BareMirrorDialogOpen", "payroll dialog");
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    host.WorkCenter = kv::Variant();
    kv::TheHost = nullptr;
    return 0;
}
