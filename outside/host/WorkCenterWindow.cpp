/*
 * Builds the work center's main window from a WorkCenterDirectory: an identity box of editable
 * user and company combos plus a database field, a list of report programs, and a read-only event
 * log pane that also receives every HostLog line. The constructor creates the widgets first and
 * only then applies the given identity and program. Running is synchronous: RunSelectedProgram
 * disables Run through running_ and hands the module path, identity, window id and a SessionPlan
 * to the ProgramRunner. It then puts the outcome in the status bar and, on error, passes it to
 * presentError_.
 */
#include "WorkCenterWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "HostScreenshot.h"
#include "NoticesView.h"

namespace kv::host {

namespace {

// kColumnCount comes last, so it gives the column count used by setColumnCount and the resize
// loop.
enum ProgramColumn { kCodeColumn, kNameColumn, kEnglishColumn, kLibraryColumn, kColumnCount };

// Id U1 named Ann gives "U1  Ann", and an empty name gives just "U1". SelectedId relies on the id
// being the first word.
QString Entry(const QString& id, const QString& name) { return name.isEmpty() ? id : id + QStringLiteral("  ") + name; }

// Selects the entry of an id, adding one for an id the database does not know.
void SelectId(QComboBox& box, const QString& id) {
    // An empty id leaves the box on its current entry.
    if (id.isEmpty()) return;
    // Matches the bare id stored as item data as a fixed string, which Qt compares without case,
    // so "u1" selects the entry of "U1".
    int index = box.findData(id, Qt::UserRole, Qt::MatchFixedString);
    if (index < 0) {
        // Text and data are both the id, so SelectedId still returns it.
        box.addItem(id, id);
        index = box.count() - 1;
    }
    box.setCurrentIndex(index);
}

QString OutcomeSummary(const QString& program, const SessionOutcome& outcome) {
    // An error wins over a refusal, which wins over the normal result. A refusal without a status
    // shows -1.
    if (!outcome.Error.empty())
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromStdString(Printable(outcome.Error)));
    if (outcome.ExitCode == kExitRefused)
        return QStringLiteral("%1 refused (status %2)").arg(program).arg(outcome.Status.value_or(-1));
    return QStringLiteral("%1 done: ResultCode %2, ResultData %3")
        .arg(program)
        .arg(outcome.ResultCode)
        .arg(QString::fromStdString(Printable(DebugString(outcome.ResultData))));
}

}  // namespace

QString SelectedId(const QComboBox& box) {
    const int index = box.currentIndex();
    // The stored id is used only while the shown text is still the picked item's text. Editing
    // changes currentText, so a hand-typed "bob smith" falls through below and yields "bob".
    if (index >= 0 && box.currentText() == box.itemText(index)) return box.itemData(index).toString();
    // Typed by hand: the id is the first word.
    return box.currentText().trimmed().section(QLatin1Char(' '), 0, 0);
}

WorkCenterWindow::WorkCenterWindow(WorkCenterDirectory directory, const ProgramRunner& runner, HostLog& log,
                                   WindowSettings settings, QWidget* parent)
    : QMainWindow(parent), directory_(std::move(directory)), runner_(runner), log_(log), settings_(std::move(settings)) {
    // The default presenter, which SetErrorPresenter replaces.
    presentError_ = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    setWindowTitle(directory_.SystemName.isEmpty()
                       ? QStringLiteral("Fenmor Work Center")
                       : QStringLiteral("Fenmor Work Center - %1").arg(directory_.SystemName));

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->addWidget(BuildIdentityBox());
    topLayout->addWidget(BuildProgramList(), 1);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(top);
    splitter->addWidget(BuildLogPane());
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);
    BuildActions();

    // Must follow the Build calls, because FillIdentity and SelectProgram write into the combos
    // and the tree those create.
    FillIdentity(ChooseIdentity(directory_, settings_.Given));
    SelectProgram(settings_.ProgramCode);
    // Decides Run's first enabled state only after a program may have been selected.
    UpdateRunAction();
    resize(860, 640);

    // The sink stays in log_, which can outlive this window. The QPointer goes null when the pane
    // is destroyed, so later lines are dropped instead of reaching a deleted widget.
    QPointer<QPlainTextEdit> pane = log_pane_;
    log_.AddSink([pane](const std::string& line) {
        if (pane) pane->appendPlainText(QString::fromStdString(line));
    });
    if (!directory_.Error.isEmpty())
        statusBar()->showMessage(QStringLiteral("Sample database not usable: %1").arg(directory_.Error));
    else
        statusBar()->showMessage(QStringLiteral("Sample database: %1").arg(directory_.DatabasePath));
    if (!runner_.Settings().PluginPath.isEmpty())
        AppendLog(QStringLiteral("Every program runs from %1 (--plugin).").arg(runner_.Settings().PluginPath));
}

QWidget* WorkCenterWindow::BuildIdentityBox() {
    auto* box = new QGroupBox(QStringLiteral("Sign-in"));
    auto* form = new QFormLayout(box);
    user_ = new QComboBox;
    user_->setObjectName(QStringLiteral("cboUser"));
    user_->setEditable(true);
    for (const UserEntry& u : directory_.Users) user_->addItem(Entry(u.ID, u.Name), u.ID);
    company_ = new QComboBox;
    company_->setObjectName(QStringLiteral("cboCompany"));
    company_->setEditable(true);
    for (const CompanyEntry& c : directory_.Companies) company_->addItem(Entry(c.ID, c.Name), c.ID);
    db_ = new QLineEdit;
    db_->setObjectName(QStringLiteral("edDatabase"));
    form->addRow(QStringLiteral("&User:"), user_);
    form->addRow(QStringLiteral("&Company:"), company_);
    form->addRow(QStringLiteral("&Database:"), db_);
    // activated fires only for a user's choice, so FillIdentity's programmatic SelectId calls do
    // not replace the given company with the user's own.
    connect(user_, &QComboBox::activated, this, &WorkCenterWindow::ChooseUserCompany);
    return box;
}

QWidget* WorkCenterWindow::BuildProgramList() {
    auto* box = new QGroupBox(QStringLiteral("Report programs"));
    auto* layout = new QVBoxLayout(box);
    programs_ = new QTreeWidget;
    programs_->setObjectName(QStringLiteral("lvPrograms"));
    programs_->setColumnCount(kColumnCount);
    programs_->setHeaderLabels({QStringLiteral("Program"), QStringLiteral("Name"), QStringLiteral("English name"),
                                QStringLiteral("Library")});
    programs_->setRootIsDecorated(false);
    programs_->setAllColumnsShowFocus(true);
    for (const ProgramEntry& p : directory_.Programs) {
        auto* item = new QTreeWidgetItem(QStringList{p.Code, p.Name, p.EnglishName, p.Library});
        // A program whose module file is missing is still listed and selectable. Only its Library
        // cell is greyed and given a tooltip.
        const bool present = QFileInfo::exists(runner_.ModulePath(directory_, p.Code));
        if (!present) item->setToolTip(kLibraryColumn, QStringLiteral("not installed"));
        if (!present) item->setForeground(kLibraryColumn, palette().brush(QPalette::Disabled, QPalette::Text));
        programs_->addTopLevelItem(item);
    }
    for (int c = 0; c < kColumnCount; ++c) programs_->resizeColumnToContents(c);
    // A double-click bypasses the action's enabled state, so RunSelectedProgram checks running_
    // itself.
    connect(programs_, &QTreeWidget::itemDoubleClicked, this, &WorkCenterWindow::RunSelectedProgram);
    // Keeps Run's enabled state in step with the selection.
    connect(programs_, &QTreeWidget::currentItemChanged, this, &WorkCenterWindow::UpdateRunAction);
    layout->addWidget(programs_);
    return box;
}

QWidget* WorkCenterWindow::BuildLogPane() {
    auto* box = new QGroupBox(QStringLiteral("Event log"));
    auto* layout = new QVBoxLayout(box);
    log_pane_ = new QPlainTextEdit;
    log_pane_->setObjectName(QStringLiteral("memoLog"));
    log_pane_->setReadOnly(true);
    log_pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_pane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(log_pane_);
    return box;
}

void WorkCenterWindow::BuildActions() {
    run_ = new QAction(QStringLiteral("&Run"), this);
    run_->setObjectName(QStringLiteral("actRun"));
    run_->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    run_->setStatusTip(QStringLiteral("Run the selected report program"));
    connect(run_, &QAction::triggered, this, &WorkCenterWindow::RunSelectedProgram);
    auto* quit = new QAction(QStringLiteral("&Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    notices_ = new QAction(QStringLiteral("My &notices"), this);
    notices_->setObjectName(QStringLiteral("actNotices"));
    notices_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    notices_->setStatusTip(QStringLiteral("The completion notices of your jobs, from the application server"));
    connect(notices_, &QAction::triggered, this, &WorkCenterWindow::ShowNotices);

    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Work center"));
    menu->addAction(run_);
    menu->addAction(notices_);
    menu->addSeparator();
    menu->addAction(quit);
    QToolBar* bar = addToolBar(QStringLiteral("Programs"));
    bar->setObjectName(QStringLiteral("tbPrograms"));
    bar->setMovable(false);
    bar->addAction(run_);
    bar->addAction(notices_);
}

NoticesView* WorkCenterWindow::ShowNotices() {
    const QString user = CurrentIdentity().UserID;
    // Signed in as someone else since it opened: that user's notices, not the old ones.
    if (noticesView_ && noticesView_->User() != user) {
        noticesView_->close();
        noticesView_ = nullptr;
    }
    if (noticesView_) {
        // An open view for the same user is refreshed instead of being opened twice.
        noticesView_->Refresh();
    } else {
        noticesView_ = new NoticesView(user, &ReadNoticesFromServer, this);
        // When closed, the view is deleted and the QPointer becomes null, so the next call builds
        // a fresh view.
        noticesView_->setAttribute(Qt::WA_DeleteOnClose);
    }
    noticesView_->show();
    noticesView_->raise();
    return noticesView_;
}

void WorkCenterWindow::FillIdentity(const Identity& identity) {
    SelectId(*user_, identity.UserID);
    SelectId(*company_, identity.CompanyID);
    db_->setText(identity.DbName);
}

void WorkCenterWindow::SelectProgram(const QString& code) {
    // The fixed-string match ignores case. An unknown code falls back to the first program, and an
    // empty list leaves nothing current, so Run stays disabled.
    const QList<QTreeWidgetItem*> found = programs_->findItems(code, Qt::MatchFixedString, kCodeColumn);
    if (!found.isEmpty()) programs_->setCurrentItem(found.first());
    else if (programs_->topLevelItemCount() > 0) programs_->setCurrentItem(programs_->topLevelItem(0));
}

void WorkCenterWindow::ChooseUserCompany() {
    // Signing in as someone else starts in that user's own company.
    if (const UserEntry* user = directory_.FindUser(SelectedId(*user_))) SelectId(*company_, user->CompanyID);
}

void WorkCenterWindow::UpdateRunAction() { run_->setEnabled(!running_ && !CurrentProgram().isEmpty()); }

Identity WorkCenterWindow::CurrentIdentity() const {
    // Both ids go through SelectedId, so typed entries work as well. The database name is trimmed.
    return Identity{SelectedId(*user_), SelectedId(*company_), db_->text().trimmed()};
}

QString WorkCenterWindow::CurrentProgram() const {
    const QTreeWidgetItem* item = programs_->currentItem();
    return item ? item->text(kCodeColumn) : QString();
}

void WorkCenterWindow::AppendLog(const QString& line) { log_pane_->appendPlainText(line); }

QString WorkCenterWindow::LogText() const { return log_pane_->toPlainText(); }

// Every run from the window shows the dialog modally and carries the command line's request, if
// any.
SessionPlan WorkCenterWindow::PlanForRun() {
    SessionPlan plan;
    plan.Show = FormShowing::Modal;
    plan.Request = settings_.Request;
    if (!settings_.DialogImagePath.isEmpty()) {
        const QString path = settings_.DialogImagePath;
        // Copies the path and captures this, which stays valid because Run returns before
        // RunSelectedProgram does.
        plan.FormShown = [this, path](TDLLBaseController& controller) {
            QString error;
            if (SaveWindowImage(controller.GetHandle(), path, &error))
                log_.Line("screenshot: " + path.toStdString());
            else
                log_.Line("screenshot of the dialog: " + error.toStdString());
        };
    }
    return plan;
}

void WorkCenterWindow::RunSelectedProgram() {
    const QString program = CurrentProgram();
    // The plug-in's modal form runs its own event loop, so a double-click or shortcut can arrive
    // during Run. This guard keeps it from starting a second run.
    if (running_ || program.isEmpty()) return;
    running_ = true;
    UpdateRunAction();
    log_.Line("== run " + program.toStdString());
    statusBar()->showMessage(QStringLiteral("Running %1...").arg(program));
    // Blocks until the session ends. The window's native id is narrowed to 32 bits for the runner.
    const SessionOutcome outcome = runner_.Run(runner_.ModulePath(directory_, program), CurrentIdentity(),
                                               static_cast<std::int32_t>(winId()), PlanForRun());
    // Cleared before the outcome is shown, so Run is usable again as soon as the session returns.
    running_ = false;
    UpdateRunAction();
    ShowOutcome(program, outcome);
    // Reads the status bar after ShowOutcome has set it, so the error box shows the same "program
    // failed: ..." summary. Swapping these steps would show the "Running" text instead.
    if (!outcome.Error.empty()) presentError_(statusBar()->currentMessage());
}

void WorkCenterWindow::ShowOutcome(const QString& program, const SessionOutcome& outcome) {
    // Kept for LastOutcome, so callers can inspect the last run after it ends.
    lastOutcome_ = outcome;
    statusBar()->showMessage(OutcomeSummary(program, outcome));
}

}  // namespace kv::host
