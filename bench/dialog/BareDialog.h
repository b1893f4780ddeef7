// The baseline of the dialog benchmark: a plain Qt dialog with the widgets the
// option dialog of the tests' program shows, kind for kind and in the same
// number: the frame (button bar, scheme panel with its label, tool bar of four
// buttons with the view menu and list with its pop-up menu, splitter, two-page
// tab widget, print date with its label and lookup button), the selection panel
// (group box, choice box, range frame with two labels, two edits and two lookup
// buttons, list frame with its three buttons and a report-style list), and the
// program's date and year-month inputs with their labels.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::bench {

inline QDialog* NewBareDialog() {
    auto* dialog = new QDialog;
    dialog->resize(509, 355);
    dialog->setWindowTitle(QStringLiteral("部门人数统计表[芬摩示范公司]"));
    auto* outer = new QVBoxLayout(dialog);

    auto* splitter = new QSplitter(dialog);
    auto* schemes = new QFrame(splitter);
    auto* schemesLayout = new QVBoxLayout(schemes);
    schemesLayout->addWidget(new QLabel(QStringLiteral(" 条件方案"), schemes));
    auto* toolBar = new QToolBar(schemes);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addAction(QStringLiteral("保存(&S)"));
    toolBar->addAction(QStringLiteral("开启(&O)"));
    toolBar->addAction(QStringLiteral("删除(&D)"));
    auto* viewMenu = new QMenu(dialog);
    for (const char* item : {"大型图标(&G)", "小型图标(&M)", "清单(&L)", "详细信息(&D)"})
        viewMenu->addAction(QString::fromUtf8(item))->setCheckable(true);
    auto* view = new QToolButton(toolBar);
    view->setText(QStringLiteral("ViewIcon"));
    view->setMenu(viewMenu);
    view->setPopupMode(QToolButton::MenuButtonPopup);
    toolBar->addWidget(view);
    schemesLayout->addWidget(toolBar);
    auto* list = new QListWidget(schemes);
    list->setViewMode(QListView::IconMode);
    auto* listMenu = new QMenu(dialog);
    listMenu->addAction(QStringLiteral("开启(&O)"));
    listMenu->addAction(QStringLiteral("删除(&D)"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    schemesLayout->addWidget(list);

    auto* pages = new QTabWidget(splitter);
    auto* page1 = new QWidget;
    pages->addTab(page1, QStringLiteral("基本选项"));
    auto* page2 = new QWidget;
    pages->addTab(page2, QStringLiteral("系统选项"));
    splitter->setSizes({151, 355});
    outer->addWidget(splitter);

    // The selection panel.
    auto* panel = new QGroupBox(QStringLiteral("部门"), page1);
    panel->setGeometry(8, 8, 330, 150);
    new QCheckBox(panel);
    auto* range = new QFrame(panel);
    range->setGeometry(4, 16, 320, 50);
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(i ? QStringLiteral("至") : QStringLiteral("从"), range);
        label->move(4, 4 + 24 * i);
        auto* edit = new QLineEdit(range);
        edit->setGeometry(30, 2 + 24 * i, 120, 21);
        auto* lookup = new QToolButton(range);
        lookup->setGeometry(152, 2 + 24 * i, 23, 23);
    }
    range->hide();
    auto* listFrame = new QFrame(panel);
    listFrame->setGeometry(4, 16, 320, 130);
    auto* listButtons = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) listButtons->addWidget(new QToolButton(listFrame));
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->addLayout(listButtons);
    auto* rows = new QTreeWidget(listFrame);
    rows->setHeaderLabels({QStringLiteral("Data1")});
    rows->setRootIsDecorated(false);
    listLayout->addWidget(rows);

    // The program's inputs.
    auto* dateLabel = new QLabel(QStringLiteral("截止日期"), page1);
    dateLabel->move(8, 172);
    auto* date = new QLineEdit(page1);
    date->setGeometry(80, 168, 90, 21);
    date->setInputMask(QStringLiteral("9999/99/99;_"));
    auto* monthLabel = new QLabel(QStringLiteral("薪资年月"), page1);
    monthLabel->move(8, 200);
    auto* month = new QLineEdit(page1);
    month->setGeometry(80, 196, 70, 21);
    month->setInputMask(QStringLiteral("9999/99;_"));

    // The system page.
    auto* todayLabel = new QLabel(QStringLiteral("制表日期"), page2);
    todayLabel->move(8, 12);
    auto* printDate = new QLineEdit(page2);
    printDate->setGeometry(60, 8, 85, 21);
    auto* printLookup = new QToolButton(page2);
    printLookup->setGeometry(146, 8, 23, 21);

    // The button bar.
    auto* bar = new QFrame(dialog);
    bar->setFixedHeight(43);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->addStretch();
    barLayout->addWidget(new QPushButton(QStringLiteral("确定"), bar));
    barLayout->addWidget(new QPushButton(QStringLiteral("取消"), bar));
    outer->addWidget(bar);
    return dialog;
}

}  // namespace kv::bench
