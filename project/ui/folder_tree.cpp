// The folder pane's image list.
#include "project/ui/folder_tree.h"

#include "platform/fs.h"
#include "project/folder_tree_rows.h"

#include <QImageReader>
#include <QPixmap>

namespace brl {

// Keeps the folder pane's icons in one list whose positions serve as image indexes: construction
// fills the fixed block through Rebuild, and AppendIconFile puts project icons behind it. Rebuild
// drops those again, so an index handed out before it must be obtained anew.
FolderImageList::FolderImageList(std::function<QIcon(int resource)> resourceIcon)
    : m_resourceIcon(std::move(resourceIcon))
{
    Rebuild();
}

void FolderImageList::Rebuild()
{
    m_images.clear();
    for (int resource : FolderImageResources())
        m_images.push_back(m_resourceIcon ? m_resourceIcon(resource) : QIcon());
}

int FolderImageList::AppendIconFile(const std::string& path)
{
    QIcon icon = LoadSmallIconFile(path);
    if (icon.isNull())
        return -1;
    m_images.push_back(icon);
    return static_cast<int>(m_images.size()) - 1;
}

QIcon LoadSmallIconFile(const std::string& path)
{
    QImageReader reader(QString::fromStdString(ToSystemPath(path)));
    QImage best;
    // An icon file holds several sizes: the one closest to 16 pixels is taken.
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        // The comparison is strict, so the earlier of two equally near sizes stays: 12 and 20 are
        // both 4 away, and whichever is read first wins.
        if (best.isNull() || std::abs(image.width() - 16) < std::abs(best.width() - 16))
            best = image;
    } while (reader.jumpToNextImage());
    if (best.isNull())
        return {};
    return QIcon(QPixmap::fromImage(best.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace brl
