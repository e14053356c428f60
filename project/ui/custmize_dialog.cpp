// The folder customisation dialog.
#include "project/ui/custmize_dialog.h"

#include "controls/ui/clr_button.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "project/folder_customise.h"
#include "project/list_slots.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace brl;

CCustmize::CCustmize(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQString("フォルダのカスタマイズ"_sj));
    setFixedSize(460, 420);
    m_nameLabel = WithControlId(new QLabel(ToQString("フォルダ名"_sj), this), 1037);
    m_nameLabel->setGeometry(10, 12, 90, 20);
    m_name = WithControlId(new QLineEdit(this), 1023);
    m_name->setGeometry(100, 10, 350, 24);
    // The reply server choice stays hidden, as it always was.
    auto* serverLabel = WithControlId(new QLabel(ToQString("返信で使用するメールサーバー"_sj), this), 1176);
    serverLabel->hide();

    auto* colours = WithControlId(new QGroupBox(ToQString("リストの配色"_sj), this), 1264);
    colours->setGeometry(5, 40, 450, 330);
    auto* back = WithControlId(new QGroupBox(ToQString("背景色"_sj), colours), 1270);
    back->setGeometry(5, 20, 440, 110);
    int i = 0;
    for (const ColorSwatch& swatch : kBackgroundSwatches) {
        auto* b = WithControlId(new CClrButton(back), swatch.first);
        b->SetColors(0, swatch.second);
        b->setGeometry(10 + (i % 5) * 34, 20 + (i / 5) * 30, 30, 26);
        connect(b, &QPushButton::clicked, this, [this, color = swatch.second] {
            BackColor = color;
            Update(2);
        });
        ++i;
    }
    auto* chooseBack = WithControlId(new QPushButton(ToQString("背景色選択..."_sj), back), 1124);
    chooseBack->setGeometry(190, 20, 110, 26);
    auto* rgb = WithControlId(new QLabel(QStringLiteral("RGB"), back), 1268);
    rgb->setGeometry(190, 55, 30, 20);
    const int decimalIds[] = {1126, 1024, 1025, 1026, 1027, 1028};
    for (int k = 0; k < 6; ++k) {
        QWidget* owner = back;
        m_decimal[k] = WithControlId(new QLineEdit(owner), decimalIds[k]);
        m_decimal[k]->setMaxLength(3);
        connect(m_decimal[k], &QLineEdit::textEdited, this, [this] { OnDecimalEdited(); });
    }
    auto* hash = WithControlId(new QLabel(QStringLiteral("#"), back), 1266);
    hash->setGeometry(190, 82, 12, 20);
    m_backHex = WithControlId(new QLineEdit(back), 1138);
    m_backHex->setMaxLength(6);
    m_backHex->setGeometry(205, 80, 80, 22);
    connect(m_backHex, &QLineEdit::textEdited, this, [this] { OnHexEdited(true); });

    m_border = WithControlId(new QCheckBox(ToQString("ボーダー(&B)"_sj), colours), 1164);
    m_border->setGeometry(10, 140, 120, 22);
    m_grid = WithControlId(new QCheckBox(ToQString("グリッド線(&G)"_sj), colours), 1388);
    m_grid->setGeometry(10, 165, 120, 22);
    connect(m_border, &QCheckBox::clicked, this, [this] { Update(2); });
    connect(m_grid, &QCheckBox::clicked, this, [this] { Update(2); });
    m_preview = WithControlId(new QTableWidget(3, 1, colours), 1003);
    m_preview->setGeometry(140, 135, 180, 70);
    m_preview->horizontalHeader()->hide();
    m_preview->verticalHeader()->hide();
    m_preview->verticalHeader()->setDefaultSectionSize(22);
    m_preview->setColumnWidth(0, 180 - 25);
    for (int row = 0; row < 3; ++row)
        m_preview->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Line%1").arg(row + 1)));
    auto* reset = WithControlId(new QPushButton(ToQString("初期値に戻す(&I)"_sj), colours), 1068);
    reset->setGeometry(330, 160, 110, 26);
    connect(reset, &QPushButton::clicked, this, [this] { OnResetColors(); });

    auto* text = WithControlId(new QGroupBox(ToQString("文字色"_sj), colours), 1265);
    text->setGeometry(5, 215, 440, 110);
    i = 0;
    for (const ColorSwatch& swatch : kTextSwatches) {
        auto* b = WithControlId(new CClrButton(text), swatch.first);
        b->SetColors(0, swatch.second);
        b->setGeometry(10 + i * 34, 20, 30, 26);
        connect(b, &QPushButton::clicked, this, [this, color = swatch.second] {
            TextColor = color;
            Update(3);
        });
        ++i;
    }
    auto* chooseText = WithControlId(new QPushButton(ToQString("文字色選択..."_sj), text), 1125);
    chooseText->setGeometry(190, 20, 110, 26);
    auto* rgbText = WithControlId(new QLabel(QStringLiteral("RGB"), text), 1269);
    rgbText->setGeometry(190, 55, 30, 20);
    auto* hashText = WithControlId(new QLabel(QStringLiteral("#"), text), 1267);
    hashText->setGeometry(190, 82, 12, 20);
    m_textHex = WithControlId(new QLineEdit(text), 1029);
    m_textHex->setMaxLength(6);
    m_textHex->setGeometry(205, 80, 80, 22);
    connect(m_textHex, &QLineEdit::textEdited, this, [this] { OnHexEdited(false); });
    for (int k = 0; k < 3; ++k) {
        m_decimal[k]->setGeometry(225 + k * 45, 53, 40, 22);
        m_decimal[3 + k]->setParent(text);
        m_decimal[3 + k]->setGeometry(225 + k * 45, 53, 40, 22);
    }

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
    ok->setGeometry(260, 380, 90, 28);
    ok->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(ToQString("ｷｬﾝｾﾙ(&C)"_sj), this), 2);
    cancel->setGeometry(360, 380, 90, 28);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CCustmize::Control(int id) const
{
    return FindControlById(const_cast<CCustmize*>(this), id);
}

void CCustmize::OnInitDialog()
{
    if (NameLocked == -1)
        m_name->setReadOnly(true);
    if (CListSlotTable::IsSlotId(ListId)) {
        m_nameLabel->setText(ToQString("ﾌﾟﾛｼﾞｪｸﾄ名"_sj));
        setWindowTitle(ToQString("プロジェクトフォルダのカスタマイズ"_sj));
    }
    m_name->setText(ToQString(FolderName));
    m_border->setChecked(Border != 0);
    m_grid->setChecked(Grid != 0);
    Update(2);
}

void CCustmize::Update(int mode)
{
    m_updating = true;
    if (mode == 0 || mode == 2 || mode == 3) {
        if (mode != 3)
            m_backHex->setText(ToQString(FormatHexColor(BackColor)));
        m_textHex->setText(ToQString(FormatHexColor(TextColor)));
    }
    if (mode == 1 || mode == 2 || mode == 3) {
        const ColorRef colors[2] = {BackColor, TextColor};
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
    for (int row = 0; row < m_preview->rowCount(); ++row) {
        m_preview->item(row, 0)->setBackground(ToQColor(BackColor));
        m_preview->item(row, 0)->setForeground(ToQColor(TextColor));
    }
    m_preview->setShowGrid(m_grid->isChecked());
    m_preview->setFrameShape(m_border->isChecked() ? QFrame::Box : QFrame::NoFrame);
    m_preview->viewport()->update();
}

void CCustmize::OnDecimalEdited()
{
    if (m_updating)
        return;
    int c[6];
    const ColorRef colors[2] = {BackColor, TextColor};
    for (int k = 0; k < 6; ++k) {
        const ColorRef base = colors[k / 3];
        const int old = k % 3 == 0 ? RedOf(base) : k % 3 == 1 ? GreenOf(base) : BlueOf(base);
        c[k] = old;
        // Text that is no number keeps the component it had.
        ParseColorComponent(FromQString(m_decimal[k]->text()), c[k]);
    }
    BackColor = MakeRgb(c[0], c[1], c[2]);
    TextColor = MakeRgb(c[3], c[4], c[5]);
    Update(0);
}

void CCustmize::OnHexEdited(bool background)
{
    if (m_updating)
        return;
    QLineEdit* edit = background ? m_backHex : m_textHex;
    ColorRef& color = background ? BackColor : TextColor;
    if (ParseHexColor(FromQString(edit->text()), color))
        Update(1);
}

void CCustmize::OnResetColors()
{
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

void CCustmize::OnOK()
{
    if (NameLocked != -1) {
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
        if (result.renamed) {
            NameChanged = 1;
            NewPath = result.newPath;
            FolderName = request.newName;
        }
    }
    Border = m_border->isChecked() ? 1 : 0;
    Grid = m_grid->isChecked() ? 1 : 0;
    accept();
}
