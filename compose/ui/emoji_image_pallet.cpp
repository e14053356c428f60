// The picture emoji palette.
#include "compose/ui/emoji_image_pallet.h"

#include "compose/emoji_defs.h"
#include "controls/ui/button_st.h"
#include "controls/ui/picture_ex.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Fills four tabs with buttons for the picture files of four folders and puts the chosen picture
// into an HTML editor as an IMG tag. The constructor lists the folders and makes all buttons at
// once, still without pictures; these arrive later through one loader that works on one tab at a
// time. A tab picked while the loader is busy waits until its finished signal. m_files and
// m_buttons use the same tab and position, so an index from the loader or from a click finds both
// the path and the button. SelectPicture stores the path that OnInsert later reads.
void ShowFitted(CPictureEx* picture, int cell)
{
    const brl::CellPlacement at = brl::FitPictureInCell(picture->GetSize().width(), picture->GetSize().height(), cell);
    picture->setGeometry(at.x, at.y, at.width, at.height);
    picture->Draw();
    picture->show();
}

} // namespace

CEmojiImage::CEmojiImage(brl::PaletteTarget target, QWidget* parent)
    : brl::IdDialog(parent), m_target(std::move(target))
{
    setWindowTitle(QStringLiteral(u"画像絵文字入力パレット"));
    // The dialog deletes itself on closing, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(m_target.font);
    ApplyFaceColor();
    resize(414, 380);
    m_loader = new brl::PictureFileLoader(this);

    auto* layout = new QVBoxLayout(this);
    m_tabs = Register(kIdTabs, new QTabBar(this));
    for (int tab = 1; tab <= kTabs; ++tab)
        m_tabs->addTab(brl::ToQString(brl::Format("その%d"_sj, tab)));
    layout->addWidget(m_tabs);
    m_grid = new QWidget(this);
    // The grid holds a whole row of its cells, whatever the window's font makes of the rest.
    m_grid->setMinimumSize(16 + kColumns * kCell, 280);
    layout->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    auto* frame = new QWidget(this);
    frame->setFixedSize(kCell, kCell);
    m_preview = new CPictureEx(frame);
    m_preview->setObjectName(QStringLiteral("id6000"));
    m_preview->hide();
    bottom->addWidget(frame);
    bottom->addWidget(Register(kIdSize, new QLabel(this)), 1);
    auto* insert = Register(kIdInsert, new QPushButton(QStringLiteral(u"絵文字挿入"), this));
    insert->setAutoDefault(false);
    insert->setEnabled(false);
    bottom->addWidget(insert);
    layout->addLayout(bottom);
    connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });

    for (int tab = 0; tab < kTabs; ++tab) {
        auto& files = m_files[static_cast<std::size_t>(tab)];
        files = ListPictures(PictureFolder(tab));
        for (int i = 0; i < static_cast<int>(files.size()); ++i) {
            auto* button = new CXPStyleButtonST(m_grid);
            // Each tab owns a block of kPerTab numbers: tab 2, picture 3 is 5000 + 300 + 3 =
            // "id5303". ListPictures stops at kPerTab files, which keeps the blocks apart.
            button->setObjectName(QStringLiteral("id%1").arg(kFirstButton + kPerTab * tab + i));
            // Fifteen cells to a row: picture 17 is column 2, row 1, at x = 8 + 52 = 60 and y = 8
            // + 26 = 34. A full tab has ten rows and ends at 268, inside the grid's 280.
            button->setGeometry(8 + (i % kColumns) * kCell, 8 + (i / kColumns) * kCell, kCell, kCell);
            if (m_target.colorButton)
                m_target.colorButton(button, brl::PaletteButtonLook::Emoji);
            auto* picture = new CPictureEx(button);
            // The picture covers its button; mouse events have to pass through it or the button
            // would get no click.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->hide();
            button->hide();
            connect(button, &QPushButton::clicked, this, [this, tab, i] { SelectPicture(tab, i); });
            m_buttons[static_cast<std::size_t>(tab)].push_back(button);
        }
    }
    // Connected only after the tabs and buttons exist, as adding the first tab already changes the
    // current index. Tab 0 is current by then and sends no signal, hence the direct SelectTab(0)
    // below.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { SelectTab(tab); });
    connect(m_loader, &brl::PictureFileLoader::finished, this, [this] {
        const int current = m_tabs->currentIndex();
        // Without the m_loaded test the tab just loaded would be started again after each finish.
        if (current >= 0 && !m_loaded[static_cast<std::size_t>(current)])
            LoadTab(current);
    });
    SelectTab(0);
}

CEmojiImage::~CEmojiImage()
{
    // The loader's callback reaches into buttons and counters, so loading stops while they still
    // exist.
    m_loader->Stop();
}

std::string CEmojiImage::PictureFolder(int tab)
{
    return brl::ResolveExistingPath(brl::JoinPath(brl::ProgramFolder(), "Emoji/Image", std::to_string(tab + 1)));
}

std::vector<std::string> CEmojiImage::ListPictures(const std::string& folder)
{
    std::vector<std::string> names;
    std::vector<std::string> files;
    // A folder that cannot be listed just gives a tab without buttons.
    if (!brl::ListDirectory(folder, names, brl::ListFilter::FilesOnly))
        return files;
    for (const std::string& name : names) {
        if (static_cast<int>(files.size()) >= kPerTab)
            break;
        files.push_back(brl::JoinPath(folder, name));
    }
    return files;
}

CXPStyleButtonST* CEmojiImage::PictureButton(int tab, int index) const
{
    if (tab < 0 || tab >= kTabs)
        return nullptr;
    const auto& buttons = m_buttons[static_cast<std::size_t>(tab)];
    return index >= 0 && index < static_cast<int>(buttons.size()) ? buttons[static_cast<std::size_t>(index)] : nullptr;
}

bool CEmojiImage::IsLoading() const
{
    return m_loader->IsRunning();
}

void CEmojiImage::SelectTab(int tab)
{
    if (tab < 0 || tab >= kTabs)
        return;
    // This change calls SelectTab again through currentChanged. The inner call finds the index
    // already equal, so it goes no deeper, and the outer one merely repeats the visibility.
    if (m_tabs->currentIndex() != tab)
        m_tabs->setCurrentIndex(tab);
    for (int t = 0; t < kTabs; ++t)
        for (CXPStyleButtonST* b : m_buttons[static_cast<std::size_t>(t)])
            b->setVisible(t == tab);
    if (!m_loaded[static_cast<std::size_t>(tab)])
        LoadTab(tab);
}

void CEmojiImage::LoadTab(int tab)
{
    // m_loaded stays false here; that is how the finished handler knows the tab is still waiting.
    if (m_loader->IsRunning())
        return;
    // Set before the load ends, so coming back to the tab does not start it twice. A picture that
    // fails is not tried again.
    m_loaded[static_cast<std::size_t>(tab)] = true;
    std::vector<std::pair<int, std::string>> files;
    const auto& paths = m_files[static_cast<std::size_t>(tab)];
    for (int i = 0; i < static_cast<int>(paths.size()); ++i)
        files.emplace_back(i, paths[static_cast<std::size_t>(i)]);
    m_loader->Start(std::move(files), [this, tab](int index, const QByteArray& data) {
        CXPStyleButtonST* button = PictureButton(tab, index);
        auto* picture = button ? button->findChild<CPictureEx*>() : nullptr;
        if (!picture || !picture->Load(data))
            return;
        ShowFitted(picture, kCell);
        ++m_picturesShown[static_cast<std::size_t>(tab)];
    });
}

void CEmojiImage::SelectPicture(int tab, int index)
{
    if (tab < 0 || tab >= kTabs || index < 0 || index >= static_cast<int>(m_files[static_cast<std::size_t>(tab)].size()))
        return;
    const std::string& path = m_files[static_cast<std::size_t>(tab)][static_cast<std::size_t>(index)];
    if (path.empty())
        return;
    m_selectedPath = path;
    if (!brl::FileExists(path))
        return;
    // A file that is too big or cannot be read loses only its preview; its size is still shown and
    // it can still be inserted.
    if (brl::GetFileSize(path) <= brl::PictureFileLoader::kMaxPictureBytes && m_preview->LoadFromFile(path))
        ShowFitted(m_preview, kCell);
    else
        m_preview->hide();
    ControlAs<QLabel>(kIdSize)->setText(
        brl::ToQString(brl::Format("%d ﾊﾞｲﾄ"_sj, static_cast<int>(GetFileSizeOf(path)))));
    Control(kIdInsert)->setEnabled(true);
}

void CEmojiImage::OnInsert()
{
    // The file is looked up again because it may have gone since it was selected.
    if (m_selectedPath.empty() || !brl::FileExists(m_selectedPath)) {
        brl::ShowMessage("絵文字を選択してください"_sj, brl::MB_ICONINFORMATION);
        return;
    }
    brl::InsertHtmlAtCaret(m_target.htmlEditor, brl::Format("<IMG src=\"%s\" border=0>", m_selectedPath.c_str()));
}
