/*
 * Gathers facts about a file on disk and shows them in a small fixed-size dialog. ModuleFileFacts
 * reads the file's name, folder, size and modification time once, into a plain struct. The
 * dialog's constructor lays out five rows of caption and value labels and a close button.
 * ShowFacts then copies such a struct into the value labels. The value labels start empty, so a
 * caller builds the facts and calls ShowFacts before showing the dialog.
 */
#include "forms/ModulePropertiesCF.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "platform/StdCtrls.h"

namespace kv {

// When the path is not a regular file (a directory included, since isFile is false for it), Size
// and Modified stay empty. The name and folder are still taken from the path. The C locale makes
// the size text the same whatever the user's locale is.
TModuleFileFacts ModuleFileFacts(const QString& path, const QString& version) {
    TModuleFileFacts facts;
    const QFileInfo info(path);
    facts.FileName = info.fileName();
    facts.Folder = QDir::toNativeSeparators(info.absolutePath());
    facts.Version = version;
    facts.Exists = info.isFile();
    if (facts.Exists) {
        facts.Size = QLocale::c().toString(info.size()) + QStringLiteral(" bytes");
        facts.Modified = info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return facts;
}

TfrmModuleProperties::TfrmModuleProperties(TComponent* AOwner) : TKVForm(AOwner) {
    SetName(QStringLiteral("frmModuleProperties"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(420);
    SetClientHeight(190);
    SetCaption(QStringLiteral("模块属性"));

    // Each row puts a caption label at x 12 (90 wide) and a value label at x 108 (300 wide), 17
    // high. The rows start at 14 and step by 26: 14, 40, 66, 92, 118. The value labels are named
    // "ed" plus the row name, though they are labels.
    auto row = [this](const char* name, const QString& caption, int top, TLabel*& label, TLabel*& value) {
        label = CreateNamed<TLabel>(this, QStringLiteral("lbl") + QLatin1String(name));
        label->SetParent(this);
        label->SetBounds(12, top, 90, 17);
        label->SetCaption(caption);
        value = CreateNamed<TLabel>(this, QStringLiteral("ed") + QLatin1String(name));
        value->SetParent(this);
        value->SetBounds(108, top, 300, 17);
        value->SetCaption(QString());
    };
    row("FileName", QStringLiteral("文件名称"), 14, lblFileName, edFileName);
    row("Folder", QStringLiteral("所在文件夹"), 40, lblFolder, edFolder);
    row("Size", QStringLiteral("文件大小"), 66, lblSize, edSize);
    row("Modified", QStringLiteral("修改时间"), 92, lblModified, edModified);
    row("Version", QStringLiteral("版本"), 118, lblVersion, edVersion);

    btnClose = CreateNamed<TButton>(this, QStringLiteral("btnClose"));
    btnClose->SetParent(this);
    btnClose->SetBounds(333, 152, 75, 25);
    btnClose->SetCaption(QStringLiteral("关闭"));
    // The button closes the dialog with mrOk and is both the default and the cancel button, so
    // either key closes it the same way.
    btnClose->SetModalResult(mrOk);
    btnClose->SetDefault(true);
    btnClose->SetCancel(true);
}

void TfrmModuleProperties::ShowFacts(const TModuleFileFacts& facts) {
    edFileName->SetCaption(facts.FileName);
    edFolder->SetCaption(facts.Folder);
    // A missing file shows a placeholder in the size row. Modified is empty in that case already,
    // so the time row shows nothing.
    edSize->SetCaption(facts.Exists ? facts.Size : QStringLiteral("(文件不存在)"));
    edModified->SetCaption(facts.Modified);
    edVersion->SetCaption(facts.Version);
}

}  // namespace kv
