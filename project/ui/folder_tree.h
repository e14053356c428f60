// The folder pane's image list: the 38 fixed folder images and, after them, the own icons
// of the projects that have one ("main.ico" in the project folder).
#pragma once

#include <QIcon>
#include <QList>

#include <functional>
#include <string>

namespace brl {

class FolderImageList {
public:
    // `resourceIcon` gives the program's 16x16 icon of a resource number.
    explicit FolderImageList(std::function<QIcon(int resource)> resourceIcon);

    // Drops the project icons and builds the fixed images again.
    void Rebuild();
    // Appends a project's icon file: its image index, or -1 when the file is no readable icon.
    int AppendIconFile(const std::string& path);

    const QList<QIcon>& Images() const { return m_images; }
    int Count() const { return static_cast<int>(m_images.size()); }

private:
    std::function<QIcon(int)> m_resourceIcon;
    QList<QIcon> m_images;
};

// The small (16x16) picture of an icon file; null when it cannot be read.
QIcon LoadSmallIconFile(const std::string& path);

} // namespace brl
