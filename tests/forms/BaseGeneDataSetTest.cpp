// The texts of the data sets an option dialog owns, on a GB and on a Big5
// interface: labels, shown texts and entered texts.
#include "BaseGeneFixture.h"
#include "platform/ClientDataSet.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kv {

namespace {

using namespace genetest;
using test::MessageBoxRecorder;

// The tests' form with a data set of pay rows: a string, a memo and a number
// field, and a string field that brings a display handler of its own.
class TfrmPayTexts : public TfrmTST001 {
public:
    explicit TfrmPayTexts(const QString& code = u"TST001"_s) : TfrmTST001(code) {
        cdsPay = new TClientDataSet(this);
        cdsPay->SetName(u"cdsPay"_s);
        Name = cdsPay->AddField(u"NAME"_s, u"员工姓名"_s, ftString);
        Note = cdsPay->AddField(u"NOTE"_s, u"备注"_s, ftMemo);
        Amount = cdsPay->AddField(u"AMOUNT"_s, u"金额"_s, ftOther);
        Dept = cdsPay->AddField(u"DEPT"_s, u"部门"_s, ftString);
        Dept->OnGetText = [](TField* sender, QString& text, bool) { text = u"own:"_s + sender->AsString(); };
    }
    void LoadPayRows() {
        Variant rows = Variant::Array2(0, 1, 0, 3);
        const char* header[] = {"NAME", "NOTE", "AMOUNT", "DEPT"};
        for (int f = 0; f < 4; ++f) rows.At(0, f) = Variant(header[f]);
        rows.At(1, 0) = Variant("张三");
        rows.At(1, 1) = Variant("说明");
        rows.At(1, 2) = Variant(12.5);
        rows.At(1, 3) = Variant("财务");
        cdsPay->LoadRows(rows);
    }
    TClientDataSet* cdsPay = nullptr;
    TField* Name = nullptr;
    TField* Note = nullptr;
    TField* Amount = nullptr;
    TField* Dept = nullptr;
};

class BaseGeneDataSetTest : public BaseGeneFixture {
protected:
    void UseBig5Interface() {
        WriteFile(Root() + "/app/VornikC.ini",
                  "[CodePage]\nUICodePage=950\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\n"
                  "ServerPort=211\n");
        env_.Set("KVN_LIBRARY_PATH", test::BinDir());
        env_.Set("KVN_SYSTEM_CODEPAGE", "950");
    }
};

struct Shown {
    QString nameLabel, noteLabel, amountLabel, deptLabel;
    QString name, note, amount, dept;
    // What "陳" typed into the name field stores.
    std::string typedName;
};

void ExpectShown(TfrmPayTexts* form, const Shown& want) {
    EXPECT_EQ(form->Name->DisplayLabel(), want.nameLabel);
    EXPECT_EQ(form->Note->DisplayLabel(), want.noteLabel);
    EXPECT_EQ(form->Amount->DisplayLabel(), want.amountLabel);
    EXPECT_EQ(form->Dept->DisplayLabel(), want.deptLabel);
    form->LoadPayRows();
    EXPECT_EQ(form->Name->DisplayText(), want.name);
    EXPECT_EQ(form->Name->Text(), want.name);
    EXPECT_EQ(form->Note->DisplayText(), want.note);
    EXPECT_EQ(form->Amount->DisplayText(), want.amount);
    EXPECT_EQ(form->Dept->DisplayText(), want.dept) << "a field's own handler stays";
    // The stored values stay as the server sent them: code reading them converts
    // where it reads, the display handler does not do it a second time for it.
    EXPECT_EQ(form->cdsPay->FieldByName("NAME").ToString(), "张三");
    EXPECT_EQ(form->cdsPay->FieldByName("NOTE").ToString(), "说明");
    form->Name->SetText(u"陳"_s);
    EXPECT_EQ(form->cdsPay->FieldByName("NAME").ToString(), want.typedName);
    EXPECT_FALSE(form->cdsPay->ControlsDisabled()) << "the display is held only while the form hooks the texts";
}

#if KV_EDITION >= 9

// A Big5 interface shows the GB labels and texts in Big5 and stores typed Big5
// text as GB; numbers and a field's own handler are left alone.
TEST_F(BaseGeneDataSetTest, ABig5InterfaceShowsDataSetTextsInBig5AndStoresEntriesAsGB) {
    UseBig5Interface();
    MessageBoxRecorder boxes;
    QPointer<TfrmPayTexts> form = NewFormOf<TfrmPayTexts>();
    ExpectShown(form, {u"員工姓名"_s, u"備註"_s, u"金額"_s, u"部門"_s, u"張三"_s, u"說明"_s, u"12.5"_s, u"own:财务"_s,
                       "陈"});
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

// On a GB interface the handlers are there but change nothing.
TEST_F(BaseGeneDataSetTest, AGBInterfaceShowsDataSetTextsAsStored) {
    MessageBoxRecorder boxes;
    QPointer<TfrmPayTexts> form = NewFormOf<TfrmPayTexts>();
    EXPECT_TRUE(form->Name->OnGetText && form->Name->OnSetText);
    EXPECT_TRUE(form->Note->OnGetText && form->Note->OnSetText);
    EXPECT_FALSE(form->Amount->OnGetText || form->Amount->OnSetText) << "not a text field";
    EXPECT_TRUE(form->Dept->OnSetText) << "each handler is installed where the field has none of that kind";
    ExpectShown(form, {u"员工姓名"_s, u"备注"_s, u"金额"_s, u"部门"_s, u"张三"_s, u"说明"_s, u"12.5"_s, u"own:财务"_s,
                       "陳"});
    form->Destroy();
}

#else

// Edition 7 does not hook data set texts: a Big5 interface shows them as stored.
TEST_F(BaseGeneDataSetTest, Edition7LeavesDataSetTextsAlone) {
    UseBig5Interface();
    MessageBoxRecorder boxes;
    QPointer<TfrmPayTexts> form = NewFormOf<TfrmPayTexts>();
    EXPECT_FALSE(form->Name->OnGetText || form->Name->OnSetText);
    ExpectShown(form, {u"员工姓名"_s, u"备注"_s, u"金额"_s, u"部门"_s, u"张三"_s, u"说明"_s, u"12.5"_s, u"own:财务"_s,
                       "陳"});
    form->Destroy();
}

#endif

}  // namespace
}  // namespace kv
