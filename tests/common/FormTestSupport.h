// Helpers for tests of forms and controls: one recorder of the message boxes the
// code under test shows, one fixture that owns a form, one way to place a
// control. Header-only: a suite gets the platform headers from what it links.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace kv::test {

// What a message box showed.
struct ShownBox {
    QString Text;
    TMsgDlgType Type = mtCustom;
    std::vector<TMsgDlgBtn> Buttons;
};

// The buttons a message box offers, in the classic order.
inline std::vector<TMsgDlgBtn> ButtonsOf(const TMessageForm& box) {
    std::vector<TMsgDlgBtn> buttons;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (box.Button(static_cast<TMsgDlgBtn>(b))) buttons.push_back(static_cast<TMsgDlgBtn>(b));
    return buttons;
}

// While in scope, every modal run is taken for a message box: it is recorded and
// answered with Answer (OK unless changed). A modal run of any other form fails
// the test. The driver that was installed before comes back at the end.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        previous_ = SetModalDriver([this](TForm& form) { Record(form); });
    }
    ~MessageBoxRecorder() { SetModalDriver(std::move(previous_)); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    TModalResult Answer = mrOk;

    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    // The texts alone, in the order shown.
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const ShownBox& box : boxes_) texts.push_back(box.Text);
        return texts;
    }
    void Clear() { boxes_.clear(); }
    // Components that detect misuse show an error box with an OK button alone:
    // every box recorded is one.
    void ExpectOnlyErrorsWithOk() const {
        for (const ShownBox& box : boxes_) {
            EXPECT_EQ(box.Type, mtError) << box.Text.toStdString();
            EXPECT_EQ(box.Buttons, std::vector<TMsgDlgBtn>{mbOK}) << box.Text.toStdString();
        }
    }

private:
    void Record(TForm& form) {
        auto* box = qobject_cast<TMessageForm*>(&form);
        if (!box) {
            ADD_FAILURE() << "a modal run of a form that is not a message box: " << form.Name().toStdString();
            form.SetModalResult(mrCancel);
            return;
        }
        boxes_.push_back({box->MessageLabel()->Caption(), box->DialogType(), ButtonsOf(*box)});
        form.SetModalResult(Answer);
    }

    ModalDriver previous_;
    std::vector<ShownBox> boxes_;
};

// A form of class F for the length of a test (or of any scope), freed at the end.
template <class F = TForm>
class FormFixture {
public:
    template <class... Args>
    explicit FormFixture(Args&&... args) : form_(TForm::Create<F>(std::forward<Args>(args)...)) {}
    ~FormFixture() {
        if (form_) form_->Free();
    }
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    // Stands for the form wherever a pointer to it is wanted.
    operator F*() const { return form_; }
    F* operator->() const { return form_; }
    F& operator*() const { return *form_; }
    F* get() const { return form_; }

private:
    F* form_;
};

// A control of class C named `name`, owned by the parent's form (or the parent
// when it is a form), placed on the parent at the given bounds.
template <class C>
C* Place(TWinControl* parent, const QString& name, int left, int top, int width, int height) {
    TComponent* owner = GetParentForm(parent);
    auto* control = CreateNamed<C>(owner ? owner : static_cast<TComponent*>(parent), name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace kv::test
