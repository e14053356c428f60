// The settings pages besides the server page, and the start-up login dialog.
#include "app/ui/settings_pages.h"

#include "compose/ui/text_reading_notice.h"
#include "controls/ui/ui_support.h"
#include "core/clipboard.h"
#include "core/server_entry.h"
#include "core/signature_files.h"
#include "core/startup_password.h"
#include "mail/smime_crypt.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Builds five settings pages and the start-up password dialog. On each page OnInitDialog creates
// the controls from the current settings and registers them by id, and OnOK finds them again by id
// and writes their values back. OnOK uses the controls without testing for null, so it must not
// run before OnInitDialog. Most values wait for OK, but the font buttons change the settings at
// once and rely on the dialog to restore them on Cancel. Signatures go to their own files instead
// of the settings. CLogin stands apart and just checks a typed password against the record it was
// given.
void SetBit(int& word, int bit, bool on)
{
    // Other bits stay as they are: 0x21 with bit 0x20 switched off gives 0x01.
    word = on ? (word | bit) : (word & ~bit);
}

QLabel* MakeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// One chooser for the whole process, empty at first. While it is empty OnFontButton opens Qt's own
// font dialog.
CBasic3::FontChooser& FontChooserSlot()
{
    static CBasic3::FontChooser chooser;
    return chooser;
}

// The descriptors of the three fonts in the settings: values and face.
struct FontSlot {
    // Entry 0 is the height, 2 the weight and 3 the italic flag. Entry 1 is neither read nor
    // written on this page.
    std::array<int, 4> brl::MainSettings::* values;
    std::string brl::MainSettings::* face;
    int button;
    int preview;
};
// The order has to match the captions in CBasic3::OnInitDialog, as the same index picks button,
// text and setting.
constexpr FontSlot kFontSlots[3] = {
    {&brl::MainSettings::m_fontm, &brl::MainSettings::m_fontmf, CBasic3::kIdMailFont, 1185},
    {&brl::MainSettings::m_fontl, &brl::MainSettings::m_fontlf, CBasic3::kIdListFont, 1184},
    {&brl::MainSettings::m_fontw, &brl::MainSettings::m_fontwf, CBasic3::kIdWindowFont, 1186},
};

// A stored height as the font dialog's pixels: broken lines leave 0 or nonsense.
int UsableHeight(int height)
{
    // The limits 6 and 200 are included and the sign is kept: -16 and 16 pass unchanged, while 0,
    // -3 and 500 all become -12.
    const int pixels = std::abs(height);
    return pixels >= 6 && pixels <= 200 ? height : -12;
}

} // namespace

namespace brl {

// Call this before a CSetupDlg is constructed, since its page list takes in only kinds already
// registered. Calling it again merely replaces the makers. The web-search kind gets none here.
void RegisterSettingsPages()
{
    RegisterSettingsPage(kPageDisplay, [](SettingsContext& c, QWidget* p) -> CSettingsPage* { return new CBasic3(c, p); });
    RegisterSettingsPage(kPageSignature, [](SettingsContext& c, QWidget* p) -> CSettingsPage* { return new CFormat(c, p); });
    RegisterSettingsPage(kPageSecurity, [](SettingsContext& c, QWidget* p) -> CSettingsPage* { return new CSecurity(c, p); });
    RegisterSettingsPage(kPageRemote, [](SettingsContext& c, QWidget* p) -> CSettingsPage* { return new CSetRemote(c, p); });
    RegisterSettingsPage(kPageDigitalSign,
                         [](SettingsContext& c, QWidget* p) -> CSettingsPage* { return new CSetDSign(c, p); });
}

} // namespace brl

// ---- 表示カスタマイズ ----

void CBasic3::SetFontChooser(FontChooser chooser)
{
    // An empty function brings back Qt's font dialog.
    FontChooserSlot() = std::move(chooser);
}

void CBasic3::OnInitDialog()
{
    // Set at the start as well as by SelectPage afterwards, so the flag is also right when a page
    // is initialised without the dialog.
    m_initialised = 1;
    brl::MainSettings& s = m_context.m_state.m_settings;
    auto* top = new QVBoxLayout(this);

    auto* fonts = new QGroupBox(QStringLiteral(u"フォント"), this);
    auto* grid = new QGridLayout(fonts);
    const char16_t* captions[3] = {u"メール本文(&O)...", u"一覧リスト(&F)...", u"画面全体(&G)..."};
    for (int i = 0; i < 3; ++i) {
        auto* button = Register(kFontSlots[i].button, new QPushButton(QString::fromUtf16(captions[i]), fonts));
        grid->addWidget(button, i, 0);
        grid->addWidget(Register(kFontSlots[i].preview, new QLabel(fonts)), i, 1);
        connect(button, &QPushButton::clicked, this, [this, i] { OnFontButton(i); });
        // Looks the preview label up by its id, so it has to follow the label's registration.
        ShowPreview(i);
    }
    auto* all = Register(kIdAllFonts, new QPushButton(QStringLiteral(u"全てメイリオ"), fonts));
    grid->addWidget(all, 3, 0);
    connect(all, &QPushButton::clicked, this, &CBasic3::OnAllFonts);
    top->addWidget(fonts);

    auto* tone = new QGroupBox(QStringLiteral(u"色調"), this);
    auto* toneRow = new QHBoxLayout(tone);
    const int toneIds[3] = {kIdToneNormal, kIdToneLight, kIdToneBlue};
    const char16_t* toneTexts[3] = {u"通常(&N)", u"薄い青(&L)", u"青(&B)"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = Register(toneIds[i], new QRadioButton(QString::fromUtf16(toneTexts[i]), tone));
        // The position in toneIds is the stored tone number. A stored number outside 0 to 2 checks
        // no button, and OnOK then leaves it alone.
        radio->setChecked(m_context.m_state.m_style == i);
        toneRow->addWidget(radio);
    }
    toneRow->addWidget(new QLabel(QStringLiteral(u"設定変更時は再起動が必要です"), tone));
    top->addWidget(tone);

    auto* store = Register(kIdStoreFolder,
                           new QCheckBox(QStringLiteral(u"Outlook Express(Windows メール)フォルダを表示する(&E)"), this));
    top->addWidget(store);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral(u"コピーしたメールフォルダ"), this));
    auto* path = Register(kIdStorePath, new QLineEdit(brl::ToQString(s.m_windowsMailDir), this));
    pathRow->addWidget(path, 1);
    auto* browse = Register(kIdStoreBrowse, new QPushButton(QStringLiteral(u"参照..."), this));
    pathRow->addWidget(browse);
    top->addLayout(pathRow);
    // Each edit of the path tests the folder anew; the browse button gets the same test because it
    // sets the text of this field.
    connect(path, &QLineEdit::textChanged, this, [this] { UpdateStoreOption(); });
    connect(browse, &QPushButton::clicked, this, [this, path] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral(u"参照"), path->text());
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
    // Ticked from the stored bit first; the UpdateStoreOption call at the end of this method takes
    // the tick away again if the folder is gone.
    store->setChecked(s.m_brelFlag & 0x2);

    auto* allRows = Register(kIdAllRows, new QCheckBox(QStringLiteral(u"名簿表示モードを全件表示モードにする(&Y)"), this));
    allRows->setChecked(s.m_brelFlag & 0x1);
    top->addWidget(allRows);
    auto* html = Register(kIdHtmlView, new QCheckBox(QStringLiteral(u"HTMLメールを開封時にHTML表示する(&H)"), this));
    html->setChecked(s.m_bpFlag & 0x1);
    top->addWidget(html);
    auto* town = Register(kIdTownFolder, new QCheckBox(QStringLiteral(u"iタウンページフォルダを表示する(&I)"), this));
    town->hide();
    top->addStretch(1);
    UpdateStoreOption();
}

void CBasic3::UpdateStoreOption()
{
    auto* store = ControlAs<QCheckBox>(kIdStoreFolder);
    auto* path = ControlAs<QLineEdit>(kIdStorePath);
    const std::string folder = brl::FromQString(path->text());
    // The copied mail store can be shown only while its folder is there.
    const bool exists = !folder.empty() && brl::IsDirectory(folder);
    // Disabling alone would not do, because OnOK reads the tick whether or not the box is enabled.
    // When the folder turns up again the box becomes usable but stays unticked until the user
    // ticks it.
    if (!exists)
        store->setChecked(false);
    store->setEnabled(exists);
}

void CBasic3::ShowPreview(int which)
{
    const brl::MainSettings& s = m_context.m_state.m_settings;
    const FontSlot& slot = kFontSlots[which];
    const auto& values = s.*slot.values;
    auto* preview = ControlAs<QLabel>(slot.preview);
    // The height is corrected for display only; a broken stored value stays in the settings until
    // a font is chosen.
    preview->setFont(brl::MakeFontFromRecord(UsableHeight(values[0]), values[2], values[3] != 0, s.*slot.face));
    preview->setText(brl::ToQString(s.*slot.face));
}

// Writes the chosen font straight into the settings so the preview can show it. Cancel in the
// settings dialog undoes this, since the three value arrays and face names are among what it puts
// back.
void CBasic3::OnFontButton(int which)
{
    brl::MainSettings& s = m_context.m_state.m_settings;
    const FontSlot& slot = kFontSlots[which];
    auto& values = s.*slot.values;
    const QFont initial = brl::MakeFontFromRecord(UsableHeight(values[0]), values[2], values[3] != 0, s.*slot.face);
    std::optional<QFont> chosen;
    if (FontChooserSlot()) {
        chosen = FontChooserSlot()(initial, this);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, this);
        if (ok)
            chosen = font;
    }
    // No value means the choice was cancelled; the settings and the change flag stay untouched.
    if (!chosen)
        return;
    s.*slot.face = brl::FromQString(chosen->family());
    // pixelSize() is -1 for a font given in points, so the points are converted at 96 dots per
    // inch: 9 points give 9 * 96 / 72 = 12 pixels.
    const int pixels = chosen->pixelSize() > 0 ? chosen->pixelSize()
                                               : static_cast<int>(std::lround(chosen->pointSizeF() * 96.0 / 72.0));
    // Heights are stored negative, so 12 pixels become -12. The lower bound of 1 keeps a tiny font
    // from being stored as 0.
    values[0] = -std::max(pixels, 1);
    values[2] = chosen->weight();
    values[3] = chosen->italic() ? 1 : 0;
    ShowPreview(which);
    // Only a note: RunSettingsDialog rebuilds the fonts after OK and ignores the flag on Cancel.
    m_context.m_memory.m_fontChangeFlags |= brl::SettingsDialogMemory::kFontChanged;
}

void CBasic3::OnAllFonts()
{
    brl::MainSettings& s = m_context.m_state.m_settings;
    for (int i = 0; i < 3; ++i) {
        // Face and height change for all three fonts; weight and italic keep their stored values.
        s.*kFontSlots[i].face = "メイリオ"_sj;
        (s.*kFontSlots[i].values)[0] = -12;
        ShowPreview(i);
    }
    m_context.m_memory.m_fontChangeFlags |= brl::SettingsDialogMemory::kFontChanged;
}

void CBasic3::OnOK()
{
    brl::MainState& state = m_context.m_state;
    brl::MainSettings& s = state.m_settings;
    SetBit(s.m_bpFlag, 0x1, ControlAs<QCheckBox>(kIdHtmlView)->isChecked());
    // This bit is one of the two that RunSettingsDialog compares with their state at opening to
    // decide on the second folder tree build.
    SetBit(s.m_brelFlag, 0x2, ControlAs<QCheckBox>(kIdStoreFolder)->isChecked());
    SetBit(s.m_brelFlag, 0x1, ControlAs<QCheckBox>(kIdAllRows)->isChecked());
    // The hidden web-directory folder option keeps its stored bit.
    s.m_windowsMailDir = brl::FromQString(ControlAs<QLineEdit>(kIdStorePath)->text());
    const int toneIds[3] = {kIdToneNormal, kIdToneLight, kIdToneBlue};
    for (int i = 0; i < 3; ++i) {
        // The profile is written only for a real change. RunSettingsDialog sees the new m_style
        // after the dialog closes and asks about the restart.
        if (ControlAs<QRadioButton>(toneIds[i])->isChecked() && state.m_style != i) {
            state.m_style = i;
            brl::WriteProfileInt(brl::kProfileSection, brl::kProfileStyle, i);
        }
    }
}

// ---- 署名 ----

void CFormat::OnInitDialog()
{
    m_initialised = 1;
    // The page is painted with its own light grey, as are the captions on it.
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor(0xE9, 0xE9, 0xE9));
    setPalette(face);
    setAutoFillBackground(true);
    // Filled once with mode 0, which reads; OnOK builds a fresh set from the controls and passes
    // mode 1 to write it.
    CSignatureSet set;
    // Missing or unreadable files open as empty signatures.
    ReadWriteSignatures(0, set, m_context.m_state.m_paths.m_mailRoot);
    const brl::MainSettings& s = m_context.m_state.m_settings;

    auto* top = new QVBoxLayout(this);
    // A file written in another encoding, or holding what Shift-JIS lacks, is named once here.
    QString readingNotice;
    for (int i = 0; i < 3; ++i) {
        // Kept until OnOK, which hands each file's reading back together with the edited text.
        m_readings[i] = set.m_signs[i].m_reading;
        // Name and text are joined so that one notice covers both. The label counts from 1 and the
        // file from 0: the first signature is sign0.txt.
        const std::string whole = set.m_signs[i].m_name + "\r\n" + set.m_signs[i].m_text;
        const QString line = brl::DescribeTextReading(m_readings[i], whole,
                                                      QStringLiteral(u"署名%1 (sign%2.txt)").arg(i + 1).arg(i));
        if (!line.isEmpty())
            readingNotice += (readingNotice.isEmpty() ? QString() : QStringLiteral(u"\n")) + line;
    }
    auto* notice = Register(kIdReadingNotice, MakeLabel(readingNotice, this));
    notice->setVisible(!readingNotice.isEmpty());
    top->addWidget(notice);
    auto* defaults = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral(u"署名%1").arg(i + 1), this));
        static const std::string kDefaultNames[3] = {"署名１"_sj, "署名２"_sj, "署名３"_sj};
        // An empty name shows a default, and as OnOK stores whatever the field holds, that default
        // becomes the real name on OK.
        const std::string& name = set.m_signs[i].m_name.empty() ? kDefaultNames[i] : set.m_signs[i].m_name;
        auto* edit = Register(kIdName[i], new QLineEdit(brl::ToQString(name), this));
        // The name is limited in bytes of the stored text, so typing stops at the limit.
        connect(edit, &QLineEdit::textChanged, edit, [edit, last = edit->text()]() mutable {
            // last is the latest text that fitted, kept inside the lambda between calls. Restoring
            // it emits textChanged again, and that nested call finds a fitting text and ends in
            // the other branch.
            if (brl::FromQString(edit->text()).size() > static_cast<std::size_t>(kNameBytes)) {
                // Moves the cursor back by the number of characters removed. Pasting 3 characters
                // at position 5 into a full name leaves the cursor at 8, and 8 - 3 returns it to
                // 5. Replacing a selection can make the difference misleading, hence the bound at
                // 0 below.
                const int cursor = edit->cursorPosition() - static_cast<int>(edit->text().size() - last.size());
                edit->setText(last);
                edit->setCursorPosition(std::max(cursor, 0));
            } else {
                last = edit->text();
            }
        });
        row->addWidget(edit, 1);
        auto* copy = Register(kIdCopy[i], new QPushButton(QStringLiteral(u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞへ←"), this));
        connect(copy, &QPushButton::clicked, this, [this, i] { OnCopy(i); });
        row->addWidget(copy);
        // Hidden, yet it still carries the stored default through to OnOK. If m_sigDefault is
        // outside 0 to 2 no button is checked and OnOK keeps the value.
        auto* radio = Register(kIdDefault[i], new QRadioButton(QStringLiteral(u"既定値にする"), this));
        defaults->addButton(radio);
        radio->setChecked(s.m_sigDefault == i);
        radio->hide();
        top->addLayout(row);
        auto* text = Register(kIdText[i], new QPlainTextEdit(this));
        text->setPlainText(brl::ToQString(set.m_signs[i].m_text));
        // Fixed black on white, so the signature text does not depend on the system's palette or
        // the page's grey.
        QPalette palette = text->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        text->setPalette(palette);
        top->addWidget(text, 1);
        // Decided once from the text that was read, not updated while typing.
        copy->setVisible(!set.m_signs[i].m_text.empty());
    }
    auto* group = new QGroupBox(QStringLiteral(u"引用文の差込"), this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* quotes = Register(kIdQuotes, new QCheckBox(QStringLiteral(u"引用文を署名に差し込む(&Q)"), group));
    quotes->setChecked(s.m_sigQuotes != 0);
    groupLayout->addWidget(quotes);
    groupLayout->addWidget(MakeLabel(QStringLiteral(u"署名本文に[@]を記入するとその位置に引用文を差し込みます。"), group));
    top->addWidget(group);
}

// Copies what the editor holds now, including edits not yet saved, and leaves the text selected as
// a visible sign.
void CFormat::OnCopy(int which)
{
    auto* text = ControlAs<QPlainTextEdit>(kIdText[which]);
    text->selectAll();
    text->ensureCursorVisible();
    CopyTextToClipboard(brl::FromQString(text->toPlainText()));
}

// Once this page has been shown, every OK writes the signature files, changed or not. The other
// two values go into the settings, which RunSettingsDialog saves afterwards.
void CFormat::OnOK()
{
    CSignatureSet set;
    for (int i = 0; i < 3; ++i) {
        set.m_signs[i].m_name = brl::WrittenTextFromQString(ControlAs<QLineEdit>(kIdName[i])->text());
        std::string text = brl::WrittenTextFromQString(ControlAs<QPlainTextEdit>(kIdText[i])->toPlainText());
        std::string lines;
        // The editor separates lines with a bare line feed, while the set uses CR LF. Dropping
        // each CR first keeps "a\r\nb" from becoming "a\r\r\nb". Going byte by byte works because
        // neither byte occurs inside a multi-byte character in Shift-JIS or UTF-8.
        for (char c : text) {
            if (c == '\n')
                lines += "\r\n";
            else if (c != '\r')
                lines += c;
        }
        set.m_signs[i].m_text = std::move(lines);
        set.m_signs[i].m_reading = m_readings[i];
    }
    brl::MainSettings& s = m_context.m_state.m_settings;
    for (int i = 0; i < 3; ++i)
        if (ControlAs<QRadioButton>(kIdDefault[i])->isChecked())
            s.m_sigDefault = i;
    // A failed write keeps the old files and has shown its message.
    ReadWriteSignatures(1, set, m_context.m_state.m_paths.m_mailRoot);
    s.m_sigQuotes = ControlAs<QCheckBox>(kIdQuotes)->isChecked() ? 1 : 0;
}

// ---- セキュリティ ----

void CSecurity::OnInitDialog()
{
    m_initialised = 1;
    const brl::MainSettings& s = m_context.m_state.m_settings;
    auto* top = new QVBoxLayout(this);
    auto* ask = Register(kIdAsk, new QCheckBox(QStringLiteral(u"起動時にパスワード入力を求める(&P)"), this));
    ask->setChecked(s.m_bpFlag & 0x20);
    top->addWidget(ask);
    auto* row = new QHBoxLayout;
    // Registered so that UpdatePasswordControls can grey it out together with the field.
    row->addWidget(Register(kIdLabel, new QLabel(QStringLiteral(u"パスワード"), this)));
    // The stored password is a hash record: the field starts empty, and left empty it
    // keeps the stored password.
    auto* password = Register(kIdPassword, new QLineEdit(this));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral(u"変更しないときは空欄"));
    row->addWidget(password, 1);
    top->addLayout(row);
    auto* scramble = Register(kIdScramble, new QCheckBox(QStringLiteral(u"メールファイルを暗号化する(&C)"), this));
    // The hidden box carries bit 0x40 unchanged from the settings to OnOK.
    scramble->setChecked(s.m_bpFlag & 0x40);
    scramble->hide();
    top->addStretch(1);
    connect(ask, &QCheckBox::toggled, this, [this] { UpdatePasswordControls(); });
    // The box was ticked before the signal was connected, so the starting state has to be applied
    // by hand.
    UpdatePasswordControls();
}

// Affects only whether the field can be used. Text typed earlier stays in it, and OnOK stores that
// text even if the box has been unticked since.
void CSecurity::UpdatePasswordControls()
{
    const bool on = ControlAs<QCheckBox>(kIdAsk)->isChecked();
    Control(kIdPassword)->setEnabled(on);
    Control(kIdLabel)->setEnabled(on);
}

void CSecurity::OnOK()
{
    brl::MainSettings& s = m_context.m_state.m_settings;
    SetBit(s.m_bpFlag, 0x20, ControlAs<QCheckBox>(kIdAsk)->isChecked());
    SetBit(s.m_bpFlag, 0x40, ControlAs<QCheckBox>(kIdScramble)->isChecked());
    const std::string typed = brl::FromQString(ControlAs<QLineEdit>(kIdPassword)->text());
    if (!typed.empty()) {
        // Only the record made from the password is kept, not the typed text.
        std::string record = brl::MakePasswordRecord(typed);
        // The record lives in m_maxDsp. If none could be made, the previous one stays in force.
        if (!record.empty())
            s.m_maxDsp = std::move(record);
    }
}

// ---- リモート環境 ----

void CSetRemote::OnInitDialog()
{
    m_initialised = 1;
    const brl::MainSettings& s = m_context.m_state.m_settings;
    auto* top = new QVBoxLayout(this);
    top->addWidget(MakeLabel(QStringLiteral(u"送信名簿をリモートに置く場合のFTP設定です"), this));
    auto* grid = new QGridLayout;
    struct Field {
        int id;
        const char16_t* label;
        // Refers to the live setting instead of copying it; the table does not outlast this
        // method.
        const std::string& value;
    };
    const Field fields[] = {{kIdHost, u"ホスト名(アドレス）", s.m_ftpHost},
                            {kIdAccount, u"ユーザー名（アカウント）", s.m_ftpAcc},
                            {kIdPassword, u"パスワード", s.m_ftpPass},
                            {kIdFolder, u"初期フォルダ", s.m_ftpFol}};
    int row = 0;
    for (const Field& f : fields) {
        grid->addWidget(new QLabel(QString::fromUtf16(f.label), this), row, 0);
        auto* edit = Register(f.id, new QLineEdit(brl::ToQString(f.value), this));
        grid->addWidget(edit, row++, 1);
    }
    // The loop treats all four fields alike, so the masking is added afterwards by id.
    ControlAs<QLineEdit>(kIdPassword)->setEchoMode(QLineEdit::Password);
    top->addLayout(grid);
    top->addWidget(MakeLabel(QStringLiteral(u"パスワードを未入力にすると名簿読み込み時にパスワードを求めます"), this));
    top->addStretch(1);
}

// Each field replaces its setting, even when empty. That matters for the password: left blank it
// is stored blank, the case the note on the page describes.
void CSetRemote::OnOK()
{
    brl::MainSettings& s = m_context.m_state.m_settings;
    s.m_ftpHost = brl::FromQString(ControlAs<QLineEdit>(kIdHost)->text());
    s.m_ftpAcc = brl::FromQString(ControlAs<QLineEdit>(kIdAccount)->text());
    s.m_ftpPass = brl::FromQString(ControlAs<QLineEdit>(kIdPassword)->text());
    s.m_ftpFol = brl::FromQString(ControlAs<QLineEdit>(kIdFolder)->text());
}

// ---- 電子署名、暗号化 ----

void CSetDSign::OnInitDialog()
{
    m_initialised = 1;
    // The entries are 0 attach certificate, 1 encrypt to self, 2 policy after a failed encryption
    // and 3 algorithm; OnOK uses the same positions.
    const auto& dsign = m_context.m_state.m_settings.m_dSign;
    auto* top = new QVBoxLayout(this);
    auto* signGroup = new QGroupBox(QStringLiteral(u"電子署名関係"), this);
    auto* signLayout = new QVBoxLayout(signGroup);
    auto* attach = Register(kIdAttachCert, new QCheckBox(QStringLiteral(u"電子署名付メールに証明書を添付する(&P)"), signGroup));
    attach->setChecked(dsign[0] != 0);
    signLayout->addWidget(attach);
    top->addWidget(signGroup);
    auto* self = Register(kIdEncryptSelf, new QCheckBox(QStringLiteral(u"暗号化したメールを自分用にも暗号化する(&E)"), this));
    // Hidden, but it passes the stored choice on to OnOK, where any value other than 0 comes back
    // as 1.
    self->setChecked(dsign[1] != 0);
    self->hide();

    auto* policyGroup = new QGroupBox(QStringLiteral(u"暗号化に失敗した場合の処理"), this);
    auto* policyLayout = new QVBoxLayout(policyGroup);
    const char16_t* texts[3] = {u"送信を中止する(&S)", u"暗号化しないで送信する(&N)",
                                u"失敗したアイテムは送信しないで送信を継続する(&C)"};
    // A policy out of range shows the first one, which OK then stores.
    const int policy = dsign[2] >= 0 && dsign[2] <= 2 ? dsign[2] : 0;
    for (int i = 0; i < 3; ++i) {
        auto* radio = Register(kIdPolicy[i], new QRadioButton(QString::fromUtf16(texts[i]), policyGroup));
        radio->setChecked(i == policy);
        policyLayout->addWidget(radio);
    }
    top->addWidget(policyGroup);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral(u"暗号化アルゴリズム"), this));
    auto* combo = Register(kIdAlgorithm, new QComboBox(this));
    // kSmimeAlgorithmLast is itself a valid index, hence the <=. The combo row equals the table
    // index, and that number is what gets stored, so reordering the table would change the meaning
    // of saved settings.
    for (int i = 0; i <= brl::kSmimeAlgorithmLast; ++i)
        combo->addItem(brl::ToQString(brl::kSmimeAlgorithms[i].name));
    // A stored number outside the table selects the first algorithm, which OK then stores.
    combo->setCurrentIndex(dsign[3] >= 0 && dsign[3] <= brl::kSmimeAlgorithmLast ? dsign[3] : 0);
    row->addWidget(combo, 1);
    top->addLayout(row);
    top->addStretch(1);
}

// Entry 2 keeps its value if no policy button is checked; the other three entries are overwritten
// on each call.
void CSetDSign::OnOK()
{
    auto& dsign = m_context.m_state.m_settings.m_dSign;
    dsign[0] = ControlAs<QCheckBox>(kIdAttachCert)->isChecked() ? 1 : 0;
    dsign[1] = ControlAs<QCheckBox>(kIdEncryptSelf)->isChecked() ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        if (ControlAs<QRadioButton>(kIdPolicy[i])->isChecked())
            dsign[2] = i;
    dsign[3] = ControlAs<QComboBox>(kIdAlgorithm)->currentIndex();
}

// ---- 起動時の認証 ----

CLogin::CLogin(QWidget* parent, std::string expected) : IdDialog(parent), m_expected(std::move(expected))
{
    setWindowTitle(QStringLiteral(u"起動時の認証"));
    setFont(brl::MainDialogFont());
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    top->addWidget(Register(kIdPrompt, new QLabel(QStringLiteral(u"このソフトを起動するための\nパスワードを入力してください"), this)));
    auto* password = Register(kIdPassword, new QLineEdit(this));
    password->setEchoMode(QLineEdit::Password);
    top->addWidget(password);
    // Empty until a password is refused; accept() finds it by id and fills in the message.
    top->addWidget(Register(kIdError, new QLabel(this)));
    // Ids 1 and 2 are the same numbers CSetupDlg uses for its OK and Cancel buttons.
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"認証(&R)"), this));
    ok->setDefault(true);
    top->addWidget(ok);
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"キャンセル"), this));
    // Out of sight but still registered and connected, so clicking it from code rejects the
    // dialog.
    cancel->hide();
    connect(ok, &QPushButton::clicked, this, &CLogin::accept);
    connect(cancel, &QPushButton::clicked, this, &CLogin::reject);
    password->setFocus();
}

// Replaces the plain accept, so the button and the Enter key both pass through the check. The base
// accept, which closes the dialog, is reached only when the password matches.
void CLogin::accept()
{
    auto* password = ControlAs<QLineEdit>(kIdPassword);
    if (brl::CheckStartupPassword(m_expected, brl::FromQString(password->text()))) {
        IdDialog::accept();
        return;
    }
    ControlAs<QLabel>(kIdError)->setText(QStringLiteral(u"このパスワードは違います"));
    // Selects the refused entry so that the next typing replaces it.
    password->selectAll();
    password->setFocus();
}
