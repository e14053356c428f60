// The HTML mail defaults dialog.
#include "compose/ui/html_body_dlg.h"

#include "compose/ui/html_edit_ctrl.h"
#include "core/file_helpers.h"
#include "mail/html_mime_builder.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

using namespace brl;

// Turns the controls of a dialog into a BODY tag and a live sample page. The constructor builds
// the controls, reads the page source into m_settings, copies the settings to the controls and
// runs the first Update. After that each edit signal leads to Update, which reads the controls
// back into m_settings, rebuilds m_resultTag, writes the sample file and loads it in the view.
// FillControls is the opposite direction and holds m_updating, so the two do not feed each other.
// Anything that calls FillControls must therefore call Update itself, as the constructor and
// ResetToDefaults do.
CHtmlBody::CHtmlBody(std::string source, const QStringList& faces, int defaultPoints, std::string sampleFolder,
                     QWidget* parent)
    : IdDialog(parent), m_source(std::move(source)), m_sampleFolder(std::move(sampleFolder)),
      m_defaultPoints(defaultPoints)
{
    setWindowTitle(QStringLiteral(u"HTMLメールの初期値"));
    ApplyFaceColor();
    // This must come before ReadHtmlBodyTag at the end of the constructor; set afterwards, it
    // would replace a size taken from the page.
    m_settings.fontSize = m_defaultPoints;

    auto* note = Register(kIdNote, new QLabel(QStringLiteral(u"HTMLページの初期値を設定します。設定値は<BODY>に反映されます。"), this));
    note->setTextFormat(Qt::PlainText);
    auto* face = Register(kIdFace, new QComboBox(this));
    for (const QString& f : faces) {
        // The first empty string ends the list: of "A", "B", "", "C" just A and B are offered.
        if (f.isEmpty())
            break;
        face->addItem(f);
    }
    auto* size = Register(kIdSize, new QSpinBox(this));
    // The spin box clamps what FillControls gives it, and Update reads the clamped number back: a
    // size of 120 from the page becomes 100 in the settings and the tag.
    size->setRange(1, 100);
    auto* weight = Register(kIdWeight, new QComboBox(this));
    for (int i = 0; i < kFontWeightCount; ++i)
        weight->addItem(ToQString(FontWeightChoices()[i].caption));
    auto* image = Register(kIdImage, new QLineEdit(this));
    auto* browse = Register(kIdBrowse, new QPushButton(QStringLiteral(u"参照(&R)"), this));
    auto* chooseBack = Register(kIdChooseBack, new QPushButton(QStringLiteral(u"背景色選択...(&B)"), this));
    auto* back = Register(kIdBackColor, new QLineEdit(this));
    auto* chooseText = Register(kIdChooseText, new QPushButton(QStringLiteral(u"文字色選択...(&L)"), this));
    auto* text = Register(kIdTextColor, new QLineEdit(this));
    auto* reset = Register(kIdReset, new QPushButton(QStringLiteral(u"初期値に戻す(&I)"), this));
    m_sample = Register(kIdSample, new CHtmlEditCtrl2(this));
    m_sample->setMinimumSize(320, 160);

    auto* grid = new QGridLayout(this);
    grid->addWidget(note, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral(u"フォント"), this), 1, 0);
    grid->addWidget(face, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(u"サイズ"), this), 2, 0);
    grid->addWidget(size, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("pt"), this), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral(u"太さ"), this), 3, 0);
    grid->addWidget(weight, 3, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(u"背景画像"), this), 4, 0);
    grid->addWidget(image, 4, 1, 1, 2);
    grid->addWidget(browse, 4, 3);
    grid->addWidget(chooseBack, 5, 0);
    grid->addWidget(back, 5, 1);
    grid->addWidget(chooseText, 6, 0);
    grid->addWidget(text, 6, 1);
    grid->addWidget(reset, 7, 0);
    grid->addWidget(m_sample, 8, 0, 1, 4);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral(u"ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 9, 0, 1, 4);

    // Default chooser, which SetColorChooser can replace. Red is the lowest byte: 0x00FF8000 opens
    // the dialog at red 0, green 128, blue 255, and the answer is packed in the same order.
    m_chooseColor = [this](std::uint32_t initial) -> std::optional<std::uint32_t> {
        const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
        const QColor c = QColorDialog::getColor(start, this);
        // A cancelled colour dialog returns an invalid QColor.
        if (!c.isValid())
            return std::nullopt;
        return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
               (static_cast<std::uint32_t>(c.blue()) << 16);
    };
    m_chooseFile = [this]() -> std::string {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral(u"背景画像ファイルを選択してください"), QString(),
            QStringLiteral(u"ｲﾒｰｼﾞﾌｧｲﾙ(*.gif *.png *.jpg) (*.gif *.png *.jpg);;すべてのﾌｧｲﾙ(*.*) (*)"));
        return chosen.isEmpty() ? std::string() : FromSystemPath(chosen.toStdString());
    };

    connect(buttons, &QDialogButtonBox::accepted, this, &CHtmlBody::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CHtmlBody::reject);
    // These signals also fire when code sets a value, not just when the user does, which is why
    // FillControls needs m_updating.
    for (QLineEdit* edit : {image, back, text})
        connect(edit, &QLineEdit::textChanged, this, [this] { Update(); });
    connect(size, &QSpinBox::valueChanged, this, [this] { Update(); });
    for (QComboBox* combo : {face, weight})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(chooseBack, &QPushButton::clicked, this, [this] { ChooseColor(true); });
    connect(chooseText, &QPushButton::clicked, this, [this] { ChooseColor(false); });
    connect(reset, &QPushButton::clicked, this, [this] { ResetToDefaults(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const std::string path = m_chooseFile ? m_chooseFile() : std::string();
        // Cancelling leaves the old image path. Otherwise the text change itself sets off Update,
        // so no call is needed here.
        if (!path.empty())
            ControlAs<QLineEdit>(kIdImage)->setText(ToQString(path));
    });

    ReadHtmlBodyTag(m_source, m_settings);
    FillControls();
    Update();
}

std::string CHtmlBody::SamplePath() const
{
    // Each Update writes to this one path again, so the file holds the latest sample that could be
    // written.
    return JoinPath(m_sampleFolder, "HtmlMailDlg.htm");
}

// Copies m_settings to the controls with Update held off. Without the flag, setting the size would
// already run Update, which would read the image field before it was filled and overwrite
// m_settings.backImage with the old text.
void CHtmlBody::FillControls()
{
    m_updating = true;
    ControlAs<QSpinBox>(kIdSize)->setValue(m_settings.fontSize);
    ControlAs<QLineEdit>(kIdImage)->setText(ToQString(m_settings.backImage));
    auto* face = ControlAs<QComboBox>(kIdFace);
    const int faceIndex = face->findText(ToQString(m_settings.fontFace), Qt::MatchExactly);
    // A face missing from the list leaves the combo box on its current entry, and the Update that
    // follows takes that entry as the face.
    if (faceIndex >= 0)
        face->setCurrentIndex(faceIndex);
    // A weight that matches none of the choices is shown as the first one.
    int weightIndex = 0;
    for (int i = 0; i < kFontWeightCount; ++i)
        if (m_settings.fontWeight == FontWeightChoices()[i].value)
            weightIndex = i;
    ControlAs<QComboBox>(kIdWeight)->setCurrentIndex(weightIndex);
    ControlAs<QLineEdit>(kIdBackColor)->setText(QString::fromStdString(ColorToHex(m_settings.backColor)));
    ControlAs<QLineEdit>(kIdTextColor)->setText(QString::fromStdString(ColorToHex(m_settings.textColor)));
    m_updating = false;
}

// Reads every control into m_settings, then makes the tag and the sample from it. The tag is built
// before the steps that can return early, so ResultTag follows the controls even when no sample
// can be shown.
void CHtmlBody::Update()
{
    if (m_updating)
        return;
    m_settings.backImage = FromQString(ControlAs<QLineEdit>(kIdImage)->text());
    m_settings.fontSize = ControlAs<QSpinBox>(kIdSize)->value();
    // A colour field counts once it holds six hexadecimal digits; while typing, the colour stays.
    if (auto c = ParseColorHex(ControlAs<QLineEdit>(kIdBackColor)->text().toStdString()))
        m_settings.backColor = *c;
    if (auto c = ParseColorHex(ControlAs<QLineEdit>(kIdTextColor)->text().toStdString()))
        m_settings.textColor = *c;
    if (auto* face = ControlAs<QComboBox>(kIdFace); face->currentIndex() >= 0)
        m_settings.fontFace = FromQString(face->currentText());
    const int weight = ControlAs<QComboBox>(kIdWeight)->currentIndex();
    // A combo box without a selection reports -1, which falls back to choice 0 here instead of
    // indexing outside the table.
    m_settings.fontWeight = FontWeightChoices()[weight >= 0 && weight < kFontWeightCount ? weight : 0].value;

    m_resultTag = BuildHtmlBodyTag(m_settings.fontSize, m_settings.fontFace, m_settings.backColor,
                                   m_settings.textColor, m_settings.backImage, m_settings.fontWeight);
    // A path that cannot stand in the tag gets no sample; OK refuses it.
    if (!FitsQuotedAttribute(m_settings.backImage))
        return;
    const std::string sample = SamplePath();
    // If the file cannot be written, the view keeps the page it had.
    if (!WriteFileAtomic(sample, BuildHtmlDefaultsSample(m_resultTag)))
        return;
    m_sample->load(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(sample))));
}

// One routine for both colours; `background` picks the starting colour, the setting and the field.
// A missing chooser or a cancelled dialog changes nothing.
void CHtmlBody::ChooseColor(bool background)
{
    if (!m_chooseColor)
        return;
    const auto chosen = m_chooseColor(background ? m_settings.backColor : m_settings.textColor);
    if (!chosen)
        return;
    (background ? m_settings.backColor : m_settings.textColor) = *chosen;
    // The new text triggers Update, which parses the same colour again and refreshes the tag and
    // the sample.
    ControlAs<QLineEdit>(background ? kIdBackColor : kIdTextColor)->setText(QString::fromStdString(ColorToHex(*chosen)));
}

void CHtmlBody::ResetToDefaults()
{
    // Saved first because the next line replaces the whole structure, the face included.
    const std::string face = m_settings.fontFace;
    m_settings = HtmlBodySettings{};
    m_settings.fontSize = m_defaultPoints;
    m_settings.fontFace = face;
    FillControls();
    // FillControls suppressed the change signals, so the tag and the sample still show the old
    // values until this call.
    Update();
}

void CHtmlBody::accept()
{
    // Brings m_settings and the tag up to date with the controls before they are checked and
    // handed to the caller.
    Update();
    if (!FitsQuotedAttribute(m_settings.backImage)) {
        ShowMessage("背景画像のファイル名に「\"」「<」「>」は使えません。"_sj, MB_ICONWARNING);
        // Returning without the base class's accept keeps the dialog open, so the path can be
        // corrected.
        return;
    }
    IdDialog::accept();
}
