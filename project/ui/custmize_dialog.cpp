// The folder customisation dialog.
#include "project/ui/custmize_dialog.h"

#include "controls/ui/clr_button.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "project/folder_customise.h"
#include "project/list_slots.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace brl;

namespace {

// The width of an edit that holds `sample` in its own font.
int EditWidthFor(QLineEdit* edit, const QString& sample)
{
    // Two average characters and 8 pixels are added for the frame and margins. If a digit and the
    // average character are both 7 pixels wide, "000" gives 21 + 14 + 8 = 43.
    return edit->fontMetrics().horizontalAdvance(sample) + edit->fontMetrics().averageCharWidth() * 2 + 8;
}

// A colour group's choice beside its swatches: the chooser, the RGB figures and the hex code.
QGridLayout* MakeColourFields(QPushButton* choose, QLabel* rgb, const std::array<QLineEdit*, 3>& decimals, QLabel* hash,
                              QLineEdit* hex)
{
    // The grid has five columns. The chooser spans all of them, so that its long text does not
    // widen the column of the RGB label, and the empty column 4 takes the spare width, which keeps
    // the fields together at the left.
    auto* grid = new QGridLayout;
    grid->addWidget(choose, 0, 0, 1, 5, Qt::AlignLeft);
    grid->addWidget(rgb, 1, 0);
    for (int k = 0; k < 3; ++k) {
        decimals[k]->setFixedWidth(EditWidthFor(decimals[k], QStringLiteral("000")));
        grid->addWidget(decimals[k], 1, 1 + k);
    }
    grid->addWidget(hash, 2, 0, Qt::AlignRight);
    hex->setFixedWidth(EditWidthFor(hex, QStringLiteral("DDDDDD")));
    grid->addWidget(hex, 2, 1, 1, 3, Qt::AlignLeft);
    grid->setColumnStretch(4, 1);
    return grid;
}

} // namespace

// Builds the controls and connects them, but shows no settings yet. The caller's values
// (FolderName, BackColor, TextColor, Border, Grid and the rest) must be set before OnInitDialog,
// which copies them into the controls.
CCustmize::CCustmize(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQString("フォルダのカスタマイズ"_sj));
    // Every row takes the room its texts need in the dialog's font; the swatches keep their size.
    constexpr QSize kSwatch(30, 26);
    m_nameLabel = WithControlId(new QLabel(ToQString("フォルダ名"_sj), this), 1037);
    m_name = WithControlId(new QLineEdit(this), 1023);
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QChar(u'\u3042')) * 20);
    // The reply server choice stays hidden, as it always was.
    auto* serverLabel = WithControlId(new QLabel(ToQString("返信で使用するメールサーバー"_sj), this), 1176);
    serverLabel->hide();

    auto* colours = WithControlId(new QGroupBox(ToQString("リストの配色"_sj), this), 1264);
    auto* back = WithControlId(new QGroupBox(ToQString("背景色"_sj), colours), 1270);
    auto* backSwatches = new QGridLayout;
    backSwatches->setSpacing(4);
    int i = 0;
    for (const ColorSwatch& swatch : kBackgroundSwatches) {
        auto* b = WithControlId(new CClrButton(back), swatch.first);
        b->SetColors(0, swatch.second);
        b->setFixedSize(kSwatch);
        // Five swatches to a row: the eighth one (i = 7) goes to row 1, column 2.
        backSwatches->addWidget(b, i / 5, i % 5);
        // The colour is copied into the handler because `swatch` is gone once the loop has ended.
        connect(b, &QPushButton::clicked, this, [this, color = swatch.second] {
            BackColor = color;
            Update(2);
        });
        ++i;
    }
    auto* chooseBack = WithControlId(new QPushButton(ToQString("背景色選択..."_sj), back), 1124);
    auto* rgb = WithControlId(new QLabel(QStringLiteral("RGB"), back), 1268);
    // The order matters: edits 0 to 2 are red, green and blue of the background, 3 to 5 those of
    // the text. Update and OnDecimalEdited compute their indexes from it.
    const int decimalIds[] = {1126, 1024, 1025, 1026, 1027, 1028};
    for (int k = 0; k < 6; ++k) {
        m_decimal[k] = WithControlId(new QLineEdit(back), decimalIds[k]);
        m_decimal[k]->setMaxLength(3);
        // Qt emits textEdited only for the user's typing, not for setText, so the figures Update
        // writes do not come back here as input.
        connect(m_decimal[k], &QLineEdit::textEdited, this, [this] { OnDecimalEdited(); });
    }
    auto* hash = WithControlId(new QLabel(QStringLiteral("#"), back), 1266);
    m_backHex = WithControlId(new QLineEdit(back), 1138);
    m_backHex->setMaxLength(6);
    connect(m_backHex, &QLineEdit::textEdited, this, [this] { OnHexEdited(true); });
    auto* backRow = new QHBoxLayout(back);
    backRow->addLayout(backSwatches);
    backRow->addSpacing(12);
    backRow->addLayout(MakeColourFields(chooseBack, rgb, {m_decimal[0], m_decimal[1], m_decimal[2]}, hash, m_backHex), 1);

    m_border = WithControlId(new QCheckBox(ToQString("ボーダー(&B)"_sj), colours), 1164);
    m_grid = WithControlId(new QCheckBox(ToQString("グリッド線(&G)"_sj), colours), 1388);
    // clicked is not emitted by setChecked, so code that sets the boxes itself has to call Update
    // afterwards, as OnInitDialog and OnResetColors do.
    connect(m_border, &QCheckBox::clicked, this, [this] { Update(2); });
    connect(m_grid, &QCheckBox::clicked, this, [this] { Update(2); });
    m_preview = WithControlId(new QTableWidget(3, 1, colours), 1003);
    m_preview->horizontalHeader()->hide();
    m_preview->verticalHeader()->hide();
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 4);
    m_preview->horizontalHeader()->setStretchLastSection(true);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height follows the row height set above: with a font 16 pixels high, 3 * 20 + 4 = 64
    // holds the three rows without scrolling.
    m_preview->setFixedSize(180, 3 * (m_preview->fontMetrics().height() + 4) + 4);
    // Update uses the item of every row without a null test, so each row must be given one here.
    for (int row = 0; row < 3; ++row)
        m_preview->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Line%1").arg(row + 1)));
    auto* reset = WithControlId(new QPushButton(ToQString("初期値に戻す(&I)"_sj), colours), 1068);
    connect(reset, &QPushButton::clicked, this, [this] { OnResetColors(); });
    auto* checks = new QVBoxLayout;
    checks->addWidget(m_border);
    checks->addWidget(m_grid);
    checks->addStretch(1);
    auto* previewRow = new QHBoxLayout;
    previewRow->addLayout(checks);
    previewRow->addWidget(m_preview);
    previewRow->addWidget(reset, 0, Qt::AlignBottom);
    previewRow->addStretch(1);

    auto* text = WithControlId(new QGroupBox(ToQString("文字色"_sj), colours), 1265);
    auto* textSwatches = new QGridLayout;
    textSwatches->setSpacing(4);
    i = 0;
    for (const ColorSwatch& swatch : kTextSwatches) {
        auto* b = WithControlId(new CClrButton(text), swatch.first);
        b->SetColors(0, swatch.second);
        b->setFixedSize(kSwatch);
        textSwatches->addWidget(b, 0, i);
        // Mode 3 refreshes the text colour's fields only; the background has not changed.
        connect(b, &QPushButton::clicked, this, [this, color = swatch.second] {
            TextColor = color;
            Update(3);
        });
        ++i;
    }
    // The empty second row takes the spare height, so the swatches stay at the top of the group.
    textSwatches->setRowStretch(1, 1);
    auto* chooseText = WithControlId(new QPushButton(ToQString("文字色選択..."_sj), text), 1125);
    auto* rgbText = WithControlId(new QLabel(QStringLiteral("RGB"), text), 1269);
    auto* hashText = WithControlId(new QLabel(QStringLiteral("#"), text), 1267);
    m_textHex = WithControlId(new QLineEdit(text), 1029);
    m_textHex->setMaxLength(6);
    connect(m_textHex, &QLineEdit::textEdited, this, [this] { OnHexEdited(false); });
    // The loop above made all six edits as children of the background group. The last three move
    // to the text group before its layout takes them.
    for (int k = 3; k < 6; ++k)
        m_decimal[k]->setParent(text);
    auto* textRow = new QHBoxLayout(text);
    textRow->addLayout(textSwatches);
    textRow->addSpacing(12);
    textRow->addLayout(MakeColourFields(chooseText, rgbText, {m_decimal[3], m_decimal[4], m_decimal[5]}, hashText, m_textHex), 1);

    auto* colourColumn = new QVBoxLayout(colours);
    colourColumn->addWidget(back);
    colourColumn->addLayout(previewRow);
    colourColumn->addWidget(text);

    // The default chooser starts from the current colour and, when cancelled, returns false and
    // leaves it alone. The buttons look up `chooseColor` at the time of the click, so a
    // replacement set after construction takes effect.
    chooseColor = [](QWidget* parent, ColorRef& color) {
        const QColor chosen = QColorDialog::getColor(ToQColor(color), parent);
        if (!chosen.isValid())
            return false;
        color = FromQColor(chosen);
        return true;
    };
    connect(chooseBack, &QPushButton::clicked, this, [this] {
        if (chooseColor(this, BackColor))
            Update(2);
    });
    connect(chooseText, &QPushButton::clicked, this, [this] {
        if (chooseColor(this, TextColor))
            Update(2);
    });

    auto* ok = WithControlId(new QPushButton(ToQString("OK(&O)"_sj), this), 1);
    ok->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(ToQString("ｷｬﾝｾﾙ(&C)"_sj), this), 2);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Cancelling does not put BackColor and TextColor back, as they follow each edit at once. The
    // caller has to look at the dialog's result before using them.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(m_name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(nameRow);
    top->addWidget(colours, 1);
    top->addLayout(buttons);
}

QWidget* CCustmize::Control(int id) const
{
    // The search takes a non-const widget, hence the cast; the dialog itself is not changed.
    // Controls are found by the numbers given through WithControlId.
    return FindControlById(const_cast<CCustmize*>(this), id);
}

void CCustmize::OnInitDialog()
{
    // Only -1 locks the name. OnOK tests the same value and then skips the rename, so the two
    // tests must stay alike.
    if (NameLocked == -1)
        m_name->setReadOnly(true);
    // A list id that is a slot id stands for a project's folder, so the label and the title speak
    // of a project instead.
    if (CListSlotTable::IsSlotId(ListId)) {
        m_nameLabel->setText(ToQString("ﾌﾟﾛｼﾞｪｸﾄ名"_sj));
        setWindowTitle(ToQString("プロジェクトフォルダのカスタマイズ"_sj));
    }
    m_name->setText(ToQString(FolderName));
    m_border->setChecked(Border != 0);
    m_grid->setChecked(Grid != 0);
    // This comes after the boxes are set, because the preview takes its grid lines and border from
    // them and not from Border and Grid.
    Update(2);
}

// Writes the colours into the fields and redraws the preview. Mode 0 fills the hex codes, 1 the
// decimal figures, 2 both, and 3 both for the text colour alone. An edit handler picks the mode
// that leaves its own kind of field alone, so that the text being typed and its cursor are not
// disturbed.
void CCustmize::Update(int mode)
{
    // While this is set, OnDecimalEdited and OnHexEdited return at once, so fields that are only
    // half refreshed are never read back as input.
    m_updating = true;
    if (mode == 0 || mode == 2 || mode == 3) {
        if (mode != 3)
            m_backHex->setText(ToQString(FormatHexColor(BackColor)));
        m_textHex->setText(ToQString(FormatHexColor(TextColor)));
    }
    if (mode == 1 || mode == 2 || mode == 3) {
        const ColorRef colors[2] = {BackColor, TextColor};
        // Mode 3 starts at k = 1, which reaches edits 3, 4 and 5 only; the other modes start at 0
        // and fill all six.
        for (int k = mode == 3 ? 1 : 0; k < 2; ++k) {
            m_decimal[k * 3]->setText(QString::number(RedOf(colors[k])));
            m_decimal[k * 3 + 1]->setText(QString::number(GreenOf(colors[k])));
            m_decimal[k * 3 + 2]->setText(QString::number(BlueOf(colors[k])));
        }
    }
    m_updating = false;
    QPalette palette = m_preview->palette();
    palette.setColor(QPalette::Base, ToQColor(BackColor));
    palette.setColor(QPalette::Text, ToQColor(TextColor));
    m_preview->setPalette(palette);
    // The cells get their own brushes besides the palette, which colours the area outside them.
    for (int row = 0; row < m_preview->rowCount(); ++row) {
        m_preview->item(row, 0)->setBackground(ToQColor(BackColor));
        m_preview->item(row, 0)->setForeground(ToQColor(TextColor));
    }
    m_preview->setShowGrid(m_grid->isChecked());
    m_preview->setFrameShape(m_border->isChecked() ? QFrame::Box : QFrame::NoFrame);
    m_preview->viewport()->update();
}

// Rebuilds both colours from all six figures, whichever was edited.
void CCustmize::OnDecimalEdited()
{
    if (m_updating)
        return;
    int c[6];
    const ColorRef colors[2] = {BackColor, TextColor};
    for (int k = 0; k < 6; ++k) {
        // k / 3 picks the colour and k % 3 the component: k = 4 is the green of the text colour.
        const ColorRef base = colors[k / 3];
        const int old = k % 3 == 0 ? RedOf(base) : k % 3 == 1 ? GreenOf(base) : BlueOf(base);
        c[k] = old;
        // Text that is no number keeps the component it had.
        ParseColorComponent(FromQString(m_decimal[k]->text()), c[k]);
    }
    BackColor = MakeRgb(c[0], c[1], c[2]);
    TextColor = MakeRgb(c[3], c[4], c[5]);
    // Mode 0 rewrites only the hex codes, so the figure being typed stays as it is.
    Update(0);
}

void CCustmize::OnHexEdited(bool background)
{
    if (m_updating)
        return;
    QLineEdit* edit = background ? m_backHex : m_textHex;
    ColorRef& color = background ? BackColor : TextColor;
    // The figures and the preview follow only when the text parses; until then they keep showing
    // the last colour. Mode 1 leaves the hex field to the user.
    if (ParseHexColor(FromQString(edit->text()), color))
        Update(1);
}

void CCustmize::OnResetColors()
{
    // White behind black text is the default when no `defaultColors` is set, and also the starting
    // value handed to it. If it returns false, both colours stay, but the border and the grid
    // lines are still switched off below.
    ColorRef back = 0xFFFFFF;
    ColorRef text = 0;
    if (!defaultColors || defaultColors(ListId, back, text)) {
        BackColor = back;
        TextColor = text;
    }
    Border = 0;
    Grid = 0;
    m_border->setChecked(false);
    m_grid->setChecked(false);
    Update(2);
}

// The rename comes first because it can fail: the dialog then stays open, with Border and Grid not
// yet taken over, and the user can correct the name or cancel.
void CCustmize::OnOK()
{
    if (NameLocked != -1) {
        // The request carries the old name and path beside the new name, so CheckAndRenameFolder
        // can compare them and report whether anything was renamed.
        FolderRenameRequest request;
        request.listId = ListId;
        request.folderPath = FolderPath;
        request.folderName = FolderName;
        request.newName = FromQString(m_name->text());
        request.mailRoot = MailRoot;
        const FolderRenameResult result = CheckAndRenameFolder(request);
        if (!result.ok) {
            ShowMessage(result.message, MB_ICONWARNING);
            return;
        }
        // A check can succeed without a rename; NameChanged, NewPath and FolderName then keep
        // their values. After a rename FolderPath still holds the old path, and the new one is in
        // NewPath.
        if (result.renamed) {
            NameChanged = 1;
            NewPath = result.newPath;
            FolderName = request.newName;
        }
    }
    // Clicks on the boxes change only the preview; their state reaches Border and Grid here, when
    // the dialog is accepted.
    Border = m_border->isChecked() ? 1 : 0;
    Grid = m_grid->isChecked() ? 1 : 0;
    accept();
}
