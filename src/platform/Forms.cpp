/*
 * Implements forms as Qt top-level windows, plus the screen and application singletons. A form's
 * window reports close-box presses and activation to the form through the site offered in Init,
 * and the form routes them into Close and OnActivate. ShowModal sets Qt modality, shows the form
 * and runs the installed driver (by default an event loop) until CheckModalEnd accepts a result.
 * Closing asks CloseQuery and OnClose for a close action. Freeing later posts CM_RELEASE, which
 * WndProc turns into OnDestroy and deleteLater. Exceptions from handlers end in HandleException,
 * which passes them to OnException or to an error dialog.
 */
#include "platform/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QToolTip>

#include <cstdlib>
#include <stdexcept>

#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "qt/FormWidget.h"
#include "qt/WidgetSite.h"

namespace kv {

namespace {

// A function-local static, created on first use; an empty function here means ShowModal falls back
// to RunEventLoopModal.
ModalDriver& InstalledDriver() {
    static ModalDriver driver;
    return driver;
}

// The production session: handle events until the form's modal result ends it
// (or the form is gone).
void RunEventLoopModal(TForm& form) {
    // The QPointer becomes null if a handler frees the form during processEvents, so the loop
    // stops instead of touching a dead object.
    QPointer<TForm> alive(&form);
    while (alive && !alive->CheckModalEnd()) {
        // A hidden form would wait for events forever, so hiding ends the session as cancelled;
        // the next pass's CheckModalEnd still runs the close handlers.
        if (!alive->Visible()) {
            alive->SetModalResult(mrCancel);
            continue;
        }
        // WaitForMoreEvents blocks until something arrives, so the loop does not spin while
        // nothing happens.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

// Offers a message to every control below parent, depth first, until one answers
// with a non-zero result.
LRESULT BroadcastUntilAnswered(TWinControl* parent, unsigned msg, WPARAM wParam, LPARAM lParam) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // A control is asked before its children, and the first non-zero answer stops the whole
        // walk.
        if (const LRESULT r = c->Perform(msg, wParam, lParam)) return r;
        if (auto* win = qobject_cast<TWinControl*>(c))
            if (const LRESULT r = BroadcastUntilAnswered(win, msg, wParam, lParam)) return r;
    }
    return 0;
}

}  // namespace

ModalDriver SetModalDriver(ModalDriver driver) {
    // The old driver is moved out before the new one is stored, so the caller gets back exactly
    // what it replaced.
    ModalDriver old = std::move(InstalledDriver());
    InstalledDriver() = std::move(driver);
    return old;
}

// ---- TFormWidget ------------------------------------------------------------------

TFormWidget::TFormWidget() : QWidget(nullptr, Qt::Window) {}

// Ignoring the event keeps Qt from hiding the window itself; Close decides through the close
// action.
void TFormWidget::closeEvent(QCloseEvent* event) {
    // The window's close box asks the form, which decides (and may free itself).
    event->ignore();
    if (IFormSite* site = GetSite()) site->SiteCloseRequested();
}

void TFormWidget::changeEvent(QEvent* event) {
    // Only gaining activation is reported; losing it goes straight to the base handler.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (IFormSite* site = GetSite()) site->SiteActivated();
    QWidget::changeEvent(event);
}

// ---- TForm ------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TForm(AOwner, nullptr) {}

// A subclass may supply its own widget; otherwise a TFormWidget, whose close and activation reach
// this form through the site offered in Init.
TForm::TForm(TComponent* AOwner, QWidget* handle) : TWinControl(AOwner, handle ? handle : NewWidget<TFormWidget>()) {
    Init();
}

void TForm::SiteCloseRequested() {
    Dispatch(this, [this] {
        // The check runs inside the dispatched call, so a request that arrives while the form is
        // being destroyed does nothing.
        if (!IsDestroying()) Close();
    });
}

void TForm::SiteActivated() {
    if (IsDestroying()) return;
    Dispatch(this, [this] {
        // The handler is copied to a local, so the call stays valid if it reassigns OnActivate.
        if (const TNotifyEvent handler = OnActivate) handler(this);
    });
}

// Loading begins here and ends in AfterConstruction, which Create calls. WA_DeleteOnClose is off
// so that Qt never deletes the widget on close. The flags are applied with the defaults bsSizeable
// and all three icons.
void TForm::Init() {
    OfferSite<IFormSite>(FHandle, this);
    BeginLoading();
    SetVisibleFlag(false);
    SetParentFont(false);
    SetShowHint(true);
    FHandle->setAttribute(Qt::WA_DeleteOnClose, false);
    FHandle->resize(320, 240);
    ApplyWindowFlags();
}

TForm::~TForm() {
    // Guarded by FDestroyDone, so OnDestroy runs once whether Free, CM_RELEASE or a plain delete
    // comes first.
    BeforeDestruction();
    FActiveControl = nullptr;
    FEnteredControl = nullptr;
    // The window goes later, with the control; what it reports then finds no form.
    OfferSite<IFormSite>(FHandle, nullptr);
}

void TForm::AfterConstruction() {
    // A second call does nothing, so OnCreate runs once.
    if (FCreated) return;
    FCreated = true;
    EndLoading();
    DoCreate();
}

void TForm::BeforeDestruction() {
    if (FDestroyDone) return;
    FDestroyDone = true;
    // csDestroying is set before OnDestroy, so site callbacks arriving from now on see
    // IsDestroying and return.
    SetComponentStateFlag(csDestroying, true);
    DoDestroy();
}

void TForm::Free() {
    BeforeDestruction();
    delete this;
}

// Posting rather than deleting lets the caller, often a handler of this very form, return before
// the object goes.
void TForm::Release() { PostMessage(this, CM_RELEASE); }

void TForm::WndProc(TMessage& message) {
    if (message.Msg == CM_DIALOGKEY || message.Msg == CM_DIALOGCHAR) {
        // Zero means no control took the key; DialogKey then reports the key as unhandled.
        message.Result = BroadcastUntilAnswered(this, message.Msg, message.WParam, message.LParam);
        return;
    }
    if (message.Msg == CM_RELEASE) {
        // Not inside this object's own event handler: Qt deletes it once the
        // current event is done.
        BeforeDestruction();
        deleteLater();
        return;
    }
    TWinControl::WndProc(message);
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TForm::DoDestroy() {
    if (OnDestroy) OnDestroy(this);
}

void TForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TForm::FocusChanged(TWinControl*) {}

QString TForm::GetText() const { return FHandle ? FHandle->windowTitle() : QString(); }

void TForm::SetText(const QString& text) {
    if (FHandle) FHandle->setWindowTitle(text);
}

// The client size is reported as the form's Width and Height, and setting it sets those.
int TForm::ClientWidth() const { return Width(); }
int TForm::ClientHeight() const { return Height(); }
void TForm::SetClientWidth(int v) { SetWidth(v); }
void TForm::SetClientHeight(int v) { SetHeight(v); }

void TForm::SetBounds(int left, int top, int width, int height) {
    if (!FHandle) return;
    FHandle->move(left, top);
    // Fixed border styles lock the size so the user cannot resize. Negative sizes clamp to 0:
    // SetBounds(10, 10, -5, 200) on a bsDialog form gives a fixed 0 x 200 window.
    if (FBorderStyle == bsDialog || FBorderStyle == bsSingle || FBorderStyle == bsNone)
        FHandle->setFixedSize(std::max(0, width), std::max(0, height));
    else
        FHandle->resize(std::max(0, width), std::max(0, height));
    NotifyBounds();
    // Raised on every call, even when only the position changed; Qt's Resize event also raises it
    // in WidgetEvent.
    if (OnResize) OnResize(this);
}

bool TForm::CanFocus() const { return Visible() && Enabled(); }

void TForm::SetVisible(bool on) {
    if (on == Visible()) return;
    QPointer<TForm> alive(this);
    if (on) {
        // The flag is set and OnShow runs before the window appears, so OnShow can hide or free
        // the form; the check below then skips showing it.
        SetVisibleFlag(true);
        DoShow();
        if (!alive || !Visible()) return;
        PlaceOnScreen();
        FHandle->show();
        if (WindowState() == wsMinimized) FHandle->showMinimized();
        FHandle->activateWindow();
        // A remembered active control that can take the focus gets it; otherwise the first control
        // in tab order.
        if (FActiveControl && FActiveControl->CanFocus())
            FActiveControl->SetFocus();
        else
            SelectFirst();
    } else {
        // The window is hidden before OnHide runs.
        FHandle->hide();
        SetVisibleFlag(false);
        DoHide();
    }
    // Skipped when a show or hide handler freed the form.
    if (alive) NotifyVisible();
}

void TForm::PlaceOnScreen() {
    QRect area;
    // Owner-centred placement uses the owner's frame when the owner is a form with a window;
    // otherwise it falls back to the primary screen, like the other centred positions. Any other
    // position leaves the window where it is.
    if (FPosition == poOwnerFormCenter) {
        if (auto* owner = qobject_cast<TForm*>(Owner()); owner && owner->Handle()) area = owner->Handle()->frameGeometry();
    }
    if (area.isNull() && (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
                          FPosition == poMainFormCenter || FPosition == poOwnerFormCenter)) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    }
    if (area.isNull()) return;
    // Example: a 400 x 300 form on an available area of 1920 x 1040 at the origin: the centre is
    // (959, 519), so the form moves to (759, 369).
    FHandle->move(area.center().x() - Width() / 2, area.center().y() - Height() / 2);
}

void TForm::ApplyWindowFlags() {
    Qt::WindowFlags flags = Qt::Window;
    // The switch picks the window type from the border style; the block below may then rebuild the
    // title-bar hints.
    switch (FBorderStyle) {
        case bsNone: flags |= Qt::FramelessWindowHint; break;
        case bsDialog:
            flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
            break;
        case bsToolWindow:
        case bsSizeToolWin: flags = Qt::Tool; break;
        default: break;
    }
    // Framed windows show only the boxes asked for; a title bar stays.
    if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable || FBorderStyle == bsDialog) {
        constexpr TBorderIcons all(biSystemMenu | biMinimize | biMaximize);
        if ((FBorderIcons & all) != all || FBorderStyle == bsDialog) {
            // The window type mask drops the hints set in the switch (bsDialog's close button
            // included) so that they are rebuilt from FBorderIcons alone. Example: bsSingle with
            // biSystemMenu and biMinimize gets a close and a minimise box but no maximise box.
            flags = (flags & Qt::WindowType_Mask) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (FBorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (FBorderStyle != bsDialog) {
                if (FBorderIcons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
                if (FBorderIcons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
            }
            if (FBorderIcons & biHelp) flags |= Qt::WindowContextHelpButtonHint;
        }
    }
    if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    // Qt hides a window whose flags change, so visibility is noted first and restored afterwards.
    const bool shown = FHandle->isVisible();
    FHandle->setWindowFlags(flags);
    // Fixed styles lock the current size; sizeable styles lift the limits a previous fixed style
    // left.
    if (FBorderStyle == bsDialog || FBorderStyle == bsSingle || FBorderStyle == bsNone)
        FHandle->setFixedSize(FHandle->size());
    else {
        FHandle->setMinimumSize(0, 0);
        FHandle->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (shown) FHandle->show();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    if (icons == FBorderIcons) return;
    FBorderIcons = icons;
    ApplyWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == FBorderStyle) return;
    FBorderStyle = style;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
    if (style == FFormStyle) return;
    FFormStyle = style;
    ApplyWindowFlags();
}

TWindowState TForm::WindowState() const {
    if (!FHandle) return wsNormal;
    // Minimised is tested first, so a window that is both minimised and maximised reports
    // wsMinimized.
    if (FHandle->windowState() & Qt::WindowMinimized) return wsMinimized;
    if (FHandle->windowState() & Qt::WindowMaximized) return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    if (!FHandle) return;
    switch (state) {
        case wsMinimized: FHandle->setWindowState(Qt::WindowMinimized); break;
        case wsMaximized: FHandle->setWindowState(Qt::WindowMaximized); break;
        default: FHandle->setWindowState(Qt::WindowNoState); break;
    }
}

void TForm::BringToForeground() {
    if (!FHandle) return;
    FHandle->raise();
    FHandle->activateWindow();
}

int TForm::ShowModal() {
    // Refused while the form is visible, disabled or already in a modal run.
    if (Visible() || !Enabled() || FModal) throw EInvalidOperation("Cannot make a visible window modal");
    QPointer<TForm> alive(this);
    // FModal is set before Show, so a Close during OnShow sets mrCancel rather than hiding the
    // form.
    FModal = true;
    FModalResult = mrNone;
    FHandle->setWindowModality(Qt::ApplicationModal);
    Show();
    // A form freed during OnShow ends as cancelled.
    if (!alive) return mrCancel;
    const ModalDriver& driver = InstalledDriver();
    try {
        if (driver)
            driver(*this);
        else
            RunEventLoopModal(*this);
    } catch (...) {
        // The modal state is unwound before the exception moves on, so the window hides and loses
        // Qt modality.
        if (alive) {
            FModal = false;
            EndModality();
        }
        throw;
    }
    if (!alive) return mrCancel;
    if (!CheckModalEnd()) {
        // The driver gave up before the session ended: it ends as cancelled,
        // whatever the close handlers would say.
        FModalResult = mrCancel;
        CheckModalEnd();
        // If the close handlers refused and reset the result to mrNone, mrCancel is forced anyway.
        if (FModalResult == mrNone) FModalResult = mrCancel;
    }
    // The result is read before EndModality, whose Hide runs OnHide, which may change
    // FModalResult.
    const TModalResult result = FModalResult;
    FModal = false;
    if (alive) EndModality();
    return result;
}

void TForm::EndModality() {
    // Hidden while still modal: Qt forgets a modal window only when it hides as
    // one (changing the modality of a visible window is ignored, and the window
    // would stay in Qt's modal list after the form is freed).
    QPointer<TForm> alive(this);
    Hide();
    if (alive && FHandle) FHandle->setWindowModality(Qt::NonModal);
}

bool TForm::CheckModalEnd() {
    // Example: with mrOk set and OnCloseQuery answering false, CloseModal resets the result to
    // mrNone and the session goes on. With caFree, the release is posted, the result stays and the
    // session ends.
    if (FModalResult == mrNone) return false;
    CloseModal();
    return FModalResult != mrNone;
}

void TForm::CloseModal() {
    // A refused CloseQuery leaves caNone; caHide and caMinimize keep the result, and EndModality
    // does the hiding.
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
        case caNone: FModalResult = mrNone; break;
        case caFree: Release(); break;
        default: break;
    }
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close() {
    // In a modal run, only the result is set; the session's CheckModalEnd then runs CloseQuery and
    // OnClose.
    if (FModal) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
        case caNone: break;
        case caHide: Hide(); break;
        case caMinimize: SetWindowState(wsMinimized); break;
        case caFree: Release(); break;
    }
}

void TForm::SetActiveControl(TWinControl* control) {
    if (control == FActiveControl) return;
    // Null is allowed; any other control must lie inside this form and must not be the form
    // itself.
    if (control && (!ContainsControl(control) || control == this))
        throw EInvalidOperation("Invalid active control");
    // A visible form focuses the control now and leaves FActiveControl unchanged here; otherwise
    // the control is stored for SetVisible to focus.
    if (Visible() && control && control->CanFocus()) {
        control->SetFocus();
        return;
    }
    // Remembered for when the form shows.
    FActiveControl = control;
}

void TForm::SetFocusedControl(TWinControl* control) {
    if (control == FActiveControl) return;
    // Stored before the exit and enter handlers run, so a handler that moves the focus shows up as
    // a changed FActiveControl.
    FActiveControl = control;
    if (!control) {
        FEnteredControl = nullptr;
        return;
    }
    if (FEnteredControl && FEnteredControl != control) {
        QPointer<TWinControl> leaving = FEnteredControl.data();
        // Cleared before DoExit, so a nested call made from the exit handler does not exit the
        // same control again.
        FEnteredControl = nullptr;
        leaving->DoExit();
        if (leaving) emit leaving->Exited();
        // An exit handler that moved the focus has the last word.
        if (FActiveControl != control) return;
    }
    FEnteredControl = control;
    QPointer<TWinControl> entering(control);
    control->DoEnter();
    if (entering && FActiveControl == control) emit control->Entered();
    if (!entering || FActiveControl != control) return;
    // The Qt focus is moved only when the widget takes focus, the window is active and the widget
    // lacks focus already, so a focus event already under way is not repeated.
    if (control->Handle() && control->Handle()->focusPolicy() != Qt::NoFocus && Handle()->isActiveWindow() &&
        !control->Handle()->hasFocus())
        control->Handle()->setFocus(Qt::OtherFocusReason);
    FocusChanged(control);
}

void TForm::ControlRemoved(TWinControl* control) {
    // An active or entered control inside the removed one is forgotten, so it is neither focused
    // later nor sent an exit.
    if (FActiveControl && control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    if (FEnteredControl && control->ContainsControl(FEnteredControl)) FEnteredControl = nullptr;
}

void TForm::SelectFirst() {
    if (TWinControl* first = FindNextControl(nullptr, true, true, false)) first->SetFocus();
}

void TForm::PreviewKeyDown(std::uint16_t& key, TShiftState shift) { KeyDown(key, shift); }

void TForm::PreviewKeyPress(QChar& key) { KeyPress(key); }

bool TForm::WidgetEvent(QWidget* widget, QEvent* event) {
    QPointer<TForm> alive(this);
    if (widget == FHandle && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Moves and resizes of the form's own window become WM_MOVE and WM_SIZE; if a handler
        // frees the form, the event counts as handled.
        Perform(event->type() == QEvent::Move ? WM_MOVE : WM_SIZE);
        if (!alive) return true;
    }
    if (event->type() == QEvent::Resize && widget == FHandle && OnResize) OnResize(this);
    if (TWinControl::WidgetEvent(widget, event)) return true;
    // Keys the focused control's widget did not accept arrive here through Qt's
    // propagation to the parent widgets.
    if (alive && event->type() == QEvent::KeyPress && widget == FHandle) return DialogKey(static_cast<QKeyEvent*>(event));
    return false;
}

bool TForm::DialogKey(QKeyEvent* event) {
    const std::uint16_t key = QtKeyToVirtualKey(event->key());
    // Only Return and Escape are offered; the shift state travels in LPARAM.
    if (key != VK_RETURN && key != VK_ESCAPE) return false;
    const TShiftState shift = ShiftFromModifiers(event->modifiers());
    return Perform(CM_DIALOGKEY, key, static_cast<LPARAM>(shift.toInt())) != 0;
}

// ---- screen and application --------------------------------------------------------

TScreen::TScreen() {
    FIconFont = new TFont(this);
    FHintFont = new TFont(this);
    FMenuFont = new TFont(this);
    // A change to the hint font becomes the tooltip font, and a change to the menu font becomes
    // the application font for QMenu.
    connect(FHintFont, &TFont::Changed, this, Guarded(this, [this] { QToolTip::setFont(FHintFont->ToQFont()); }));
    connect(FMenuFont, &TFont::Changed, this, Guarded(this, [this] { QApplication::setFont(FMenuFont->ToQFont(), "QMenu"); }));
}

int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    // Full screen geometry, 0 when there is no primary screen.
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

TForm* TScreen::ActiveForm() const {
    QWidget* w = QApplication::activeWindow();
    return qobject_cast<TForm*>(TControl::FromWidget(w));
}

bool UpdateWindow(std::uintptr_t nativeWindowId) {
    // Zero is no window; QWidget::find returns null for windows outside this process, and hidden
    // windows are skipped.
    if (nativeWindowId == 0) return false;
    QWidget* window = QWidget::find(static_cast<WId>(nativeWindowId));
    if (!window || !window->isVisible()) return false;
    window->repaint();
    return true;
}

TScreen* Screen() {
    EnsureApplication();
    // Created once after the application exists, and never deleted.
    static TScreen* screen = new TScreen;
    return screen;
}

void TApplication::SetShowHint(bool on) {
    FShowHint = on;
    if (!on) QToolTip::hideText();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
    // Deferred deletes are sent explicitly, so forms released through deleteLater go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void HandleCurrentException(QObject* sender) noexcept {
    try {
        // A sender that is not a TObject reaches the handler as null.
        Application()->HandleException(dynamic_cast<TObject*>(sender));
    } catch (...) {
        qCritical("kv: an exception escaped the application's exception handler");
    }
}

void TApplication::HandleException(TObject* Sender) {
    const std::exception_ptr current = std::current_exception();
    // Called outside a catch block, there is no current exception, and nothing happens.
    if (!current) return;
    auto report = [&](const std::exception& e) {
        try {
            // A copy: the handler may replace itself.
            if (const TExceptionEvent handler = OnException)
                handler(Sender, e);
            else
                ShowException(e);
        } catch (const std::exception& inner) {
            qCritical("kv: the exception handler raised: %s", inner.what());
        } catch (...) {
            qCritical("kv: the exception handler raised an unknown exception");
        }
    };
    try {
        // Rethrowing recovers the exception's type; one not derived from std::exception is
        // reported as "Unknown exception".
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        report(std::runtime_error("Unknown exception"));
    }
}

void TApplication::ShowException(const std::exception& E) {
    const QString text = QString::fromUtf8(E.what());
    qCritical("kv: unhandled exception: %s", qUtf8Printable(text));
    // A modal dialog, so it runs through the installed driver.
    MessageDlg(text, mtError, MsgDlgButton(mbOK));
}

TApplication* Application() {
    EnsureApplication();
    static TApplication* app = new TApplication;
    return app;
}

}  // namespace kv
