/*
 * Base form for the program's windows. The constructor creates a code converter and a language
 * controller owned by the form and binds OnCreate and OnShow to FormCreate and FormShow. On
 * create, components are prepared; on show, the language packages are read into the form, from the
 * most basic class to the most derived. The file also makes disabled and two-state button glyphs,
 * keeping the made glyphs in a cache shared by all forms.
 */
#include "forms/KVForm.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>

#include <algorithm>

#include "language/LanguageController.h"
#include "language/LibRTTI.h"
#include "platform/Buttons.h"
#include "platform/ImageCache.h"
#include "localize/CodeConverter.h"

namespace kv {

namespace {

// Drops the namespace qualification: "kv::TKVForm" gives "TKVForm".
QString BareName(const QMetaObject* meta) {
    QString name = QString::fromLatin1(meta->className());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

#if KV_EDITION >= 9
// A glyph button whose glyph has one cell gets the two-state glyph.
void TwoStateIfSingle(TComponent* c) {
    TBitmap* glyph = nullptr;
    int cells = 0;
    if (auto* speed = qobject_cast<TSpeedButton*>(c)) {
        glyph = speed->Glyph();
        cells = speed->NumGlyphs();
        if (glyph && !glyph->Empty() && cells == 1) {
            MakeTwoStateGlyph(*glyph);
            speed->SetNumGlyphs(2);
        }
    } else if (auto* bit = qobject_cast<TBitBtn*>(c)) {
        glyph = bit->Glyph();
        cells = bit->NumGlyphs();
        if (glyph && !glyph->Empty() && cells == 1) {
            MakeTwoStateGlyph(*glyph);
            bit->SetNumGlyphs(2);
        }
    }
}
#endif

}  // namespace

// Marks each opaque pixel that is dark (r+g+b below 384, so grey 100,100,100 at 300 counts and
// 200,200,200 at 600 does not) or that touches a transparent pixel. The mask is then painted in
// highlight one pixel down and right, and in shadow at the origin. The result is always sized w by
// h; an empty source leaves it unpainted.
void DisabledImage(TBitmap& source, TBitmap& result) {
    source.SetPixelFormat(pf24bit);
    const TColor t = source.TransparentColor();
    const int w = source.Width();
    const int h = source.Height();
    result.SetSize(w, h);
    if (w == 0 || h == 0) return;
    // The marks start white, not in the transparent colour: with a black
    // transparent colour the mask would otherwise be black everywhere and the
    // whole disabled image solid shadow.
    TBitmap marks;
    marks.SetSize(w, h);
    marks.Canvas()->Brush()->SetColor(clWhite);
    marks.Canvas()->FillRect(Rect(0, 0, w, h));
    // Coordinates off the image clamp to the nearest edge pixel. Off-image neighbours of an opaque
    // border pixel are therefore that opaque pixel itself, so the image border alone never makes
    // an edge.
    auto transparentAt = [&](int x, int y) {
        return source.Pixels(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)) == t;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (transparentAt(x, y)) continue;
            const QColor c = ColorToQColor(source.Pixels(x, y));
            const bool dark = c.red() + c.green() + c.blue() < 384;
            const bool edge = transparentAt(x, y - 1) || transparentAt(x, y + 1) || transparentAt(x - 1, y) ||
                              transparentAt(x + 1, y);
            if (dark || edge) marks.SetPixels(x, y, clBlack);
        }
    TBitmap mask;
    mask.Assign(&marks);
    mask.SetMonochrome(true);
    TCanvas* canvas = result.Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, w, h));
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->DrawMaskedBrush(1, 1, &mask);
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->DrawMaskedBrush(0, 0, &mask);
}

namespace {

// A two-state glyph is known by its source pixels, its transparent colour and
// the button colours it is drawn in.
QByteArray TwoStateGlyphKey(const QImage& source, TColor transparent) {
    // System button colours are part of the key, so a change in them makes a fresh glyph rather
    // than one cached in the old colours. The size is appended because two shapes can share the
    // same pixel bytes.
    QByteArray key(reinterpret_cast<const char*>(source.constBits()), source.sizeInBytes());
    const QRgb colours[] = {static_cast<QRgb>(transparent), ColorToQColor(clBtnFace).rgb(),
                            ColorToQColor(clBtnHighlight).rgb(), ColorToQColor(clBtnShadow).rgb()};
    key.append(reinterpret_cast<const char*>(colours), sizeof colours);
    key.append(QByteArray::number(source.width()) + 'x' + QByteArray::number(source.height()));
    return key;
}

// Two-state glyphs already made: every dialog turns the same few library glyphs
// into two-state ones, pixel by pixel.
TImageCache<QByteArray>& TwoStateGlyphs() {
    // A function-local static: made on first use and kept for the rest of the process.
    static TImageCache<QByteArray> cache;
    return cache;
}

}  // namespace

// Turns a single-cell glyph into two cells: the original on the left and its disabled image on the
// right, so a 16x16 glyph becomes 32x16. The key is taken from the 24-bit single cell before
// widening; on a cache hit the stored doubled image is used as is.
void MakeTwoStateGlyph(TBitmap& glyph) {
    glyph.SetPixelFormat(pf24bit);
    const TColor t = glyph.TransparentColor();
    const QByteArray key = TwoStateGlyphKey(glyph.Image(), t);
    QImage made;
    if (TwoStateGlyphs().Find(key, made)) {
        glyph.FromQImage(made);
        return;
    }
    TBitmap disabled;
    TBitmap copy;
    DisabledImage(glyph, disabled);
    // The copy is needed because the fill below overwrites the whole widened canvas, including the
    // original cell.
    copy.Assign(&glyph);
    glyph.SetWidth(glyph.Width() * 2);
    glyph.Canvas()->Brush()->SetColor(t);
    glyph.Canvas()->FillRect(Rect(0, 0, glyph.Width(), glyph.Height()));
    glyph.Canvas()->Draw(0, 0, &copy);
    glyph.Canvas()->Draw(disabled.Width(), 0, &disabled);
    TwoStateGlyphs().Keep(key, glyph.Image());
}

TKVForm::TKVForm(TComponent* AOwner) : TForm(AOwner) {
    KvConverter = new TCodeConverter(this, dtClient);
    KvConverter->SetName(QStringLiteral("KvConverter"));
    LangController = new TKvLangController(this);
    LangController->SetName(QStringLiteral("LangController"));
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-13);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    Scaled = false;
    SetShowHint(true);
    // Bound to the virtual methods so derived forms extend creation and showing by overriding
    // FormCreate and FormShow.
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { FormShow(sender); };
}

// Resetting TextsConverted lets ConvertTexts convert once per creation. A derived FormCreate can
// clear TranslateOnShow after calling this one.
void TKVForm::FormCreate(TObject*) {
    TextsConverted = false;
    TranslateOnShow = true;
    PrepareComponents();
}

void TKVForm::PrepareComponents() {
    // Under UI code page 437, every component with a Font gets Tahoma with the GB2312 charset.
    const bool englishFonts = GetUICodePage() == QLatin1String("437");
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (HasProperty(c, QStringLiteral("ImeName"))) SetStrPropByName(c, QStringLiteral("ImeName"), QString());
        if (englishFonts)
            if (auto* font = qobject_cast<TFont*>(GetObjectPropByName(c, QStringLiteral("Font")))) {
                font->SetCharset(GB2312_CHARSET);
                font->SetName(QStringLiteral("Tahoma"));
            }
#if KV_EDITION >= 9
        TwoStateIfSingle(c);
        // Composite components (selection panels, button edits) own their
        // embedded glyph buttons.
        for (int k = 0; k < c->ComponentCount(); ++k) TwoStateIfSingle(c->Components(k));
#endif
    }
}

void TKVForm::FormShow(TObject*) {
    if (TranslateOnShow) TranslateForm(true);
}

void TKVForm::ConvertTexts() {
    if (TextsConverted) return;
    KvConverter->ConvertForm(this);
    TextsConverted = true;
}

TModalResult TKVForm::ShowMessageDialog(const QString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons) {
    return KvConverter->ShowMessageDialog(Text, DialogType, Buttons);
}

QString TKVForm::GetSystemCodePage() const { return KvConverter->SystemCodePage(); }
QString TKVForm::GetUICodePage() const { return KvConverter->UICodePage(); }
bool TKVForm::IsUIConverting() const { return KvConverter->UIConvertKind() != 0; }
bool TKVForm::IsDBConverting() const { return KvConverter->DBConvertKind() != 0; }

void TKVForm::TranslateForm(bool WithAncestors) { ApplyLanguage(this, WithAncestors); }

// For TfrmGeneCondition, derived from TKVForm and then TForm, the walk prepends names until TForm
// and gives [TKVForm, TfrmGeneCondition]. With stopClass "TKVForm" that name is prepended and then
// removed, giving [TfrmGeneCondition]. Without ancestors only the class's own name is returned; a
// null target gives an empty list.
QStringList TKVForm::LanguagePackages(TComponent* target, bool withAncestors, const char* stopClass) const {
    QStringList names;
    if (!target) return names;
    if (!withAncestors) return {BareName(target->metaObject())};
    for (const QMetaObject* m = target->metaObject(); m; m = m->superClass()) {
        const QString name = BareName(m);
        if (name == QLatin1String("TForm")) break;
        names.prepend(name);
        if (stopClass && name == QLatin1String(stopClass)) {
            names.removeFirst();
            break;
        }
    }
    return names;
}

// Packages without a language file are skipped. Later packages are read over earlier ones, so the
// derived class's texts win.
void TKVForm::ApplyPackages(TComponent* target, const QStringList& packages) {
    for (const QString& name : packages) {
        LangController->SetLangPackageName(name);
        if (!LangController->LangFileExists()) continue;
        LangController->SetActive(true);
        LangController->Reader().ReadComponent(target);
    }
}

void TKVForm::ApplyLanguage(TComponent* Target, bool WithAncestors) {
    ApplyPackages(Target, LanguagePackages(Target, WithAncestors, nullptr));
}

void TKVForm::ApplyLanguageBelowBase(TComponent* Target, bool WithAncestors) {
    ApplyPackages(Target, LanguagePackages(Target, WithAncestors, "TKVForm"));
}

void TKVForm::GetLangText(const QString& Section, const QString& Key, QString& Text, bool Convert,
                          const QString& Default) {
    // The default is converted only when Convert is set. The text itself comes from the language
    // messages, chosen by whether the controller's design type is server.
    const QString fallback = Convert ? KvConverter->ConvertText(KvConverter->UIConvertKind(), Default) : Default;
    Text = GetLangMessage(LangController->DesignType() == dtServer, Section, Key, fallback);
}

}  // namespace kv
