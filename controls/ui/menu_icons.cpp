// Icon strips of the owner-drawn menus, cut from the tool-bar pictures or drawn from the
// run-time icons, with the shaded and disabled images computed once per colour change.
#include "controls/ui/menu_icons.h"

#include "controls/menu_colors.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace {

// Keeps one list of icon strips for the whole program and builds, for each command of a strip, a
// normal, a shaded and a disabled image. ForToolBar finds a strip or loads it through LoadToolBar,
// which reads the button file, takes the pictures from a strip picture or from single icons, and
// hands them to RebuildDerived. A colour change runs the same load again for the listed strips. A
// strip leaves the list in its destructor, whether ReleaseAll or its last Release deletes it.
std::vector<CNewMenuIcons*> g_strips;
std::int64_t g_lastRefresh = 0;
bool g_refreshed = false;
constexpr std::int64_t kRefreshIntervalMs = 2000;

std::int64_t NowMs()
{
    using namespace std::chrono;
    // A steady clock keeps the refresh interval right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template <typename Rule>
QImage MapPixels(const QImage& source, Rule rule)
{
    // ARGB32 is not premultiplied, so the rule sees the real colours; the alpha is carried over
    // unchanged, which keeps transparent areas transparent.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const ColorRef c = rule(brl::MakeRgb(qRed(p), qGreen(p), qBlue(p)));
            line[x] = qRgba(brl::RedOf(c), brl::GreenOf(c), brl::BlueOf(c), qAlpha(p));
        }
    }
    return out;
}

} // namespace

CNewMenuIcons::CNewMenuIcons(int resourceId, ColorRef transparent)
    : m_resourceId(resourceId), m_transparent(transparent)
{
}

CNewMenuIcons::~CNewMenuIcons()
{
    // Finds nothing for a strip that failed to load, as that one was never listed.
    g_strips.erase(std::remove(g_strips.begin(), g_strips.end(), this), g_strips.end());
}

CNewMenuIcons* CNewMenuIcons::ForToolBar(int resourceId, ColorRef transparent)
{
    // The lookup goes by id alone, so the transparent colour of a later call for the same tool bar
    // has no effect.
    for (CNewMenuIcons* strip : g_strips)
        if (strip->m_resourceId == resourceId)
            return strip;
    auto* strip = new CNewMenuIcons(resourceId, transparent);
    if (!strip->LoadToolBar()) {
        delete strip;
        return nullptr;
    }
    g_strips.push_back(strip);
    return strip;
}

const std::vector<CNewMenuIcons*>& CNewMenuIcons::SharedStrips()
{
    return g_strips;
}

void CNewMenuIcons::ReleaseAll()
{
    // Each delete shortens g_strips through the destructor, which ends the loop; an iterator over
    // the list would become invalid. Reference counts are not consulted.
    while (!g_strips.empty())
        delete g_strips.back();
}

bool CNewMenuIcons::RefreshAfterColorChange(std::int64_t nowMs)
{
    if (nowMs < 0)
        nowMs = NowMs();
    // The flag lets the first call through whatever its time. After a refresh at 5000, a call at
    // 6999 is refused and one at 7000 runs.
    if (g_refreshed && nowMs - g_lastRefresh < kRefreshIntervalMs)
        return false;
    g_refreshed = true;
    g_lastRefresh = nowMs;
    for (CNewMenuIcons* strip : g_strips)
        strip->Reload();
    return true;
}

int CNewMenuIcons::IndexOfCommand(unsigned command) const
{
    // Counting down makes the last of several equal commands win. Position 2 returns 6, with the
    // shaded image at 7 and the disabled one at 8.
    for (size_t i = m_commands.size(); i-- > 0;)
        if (m_commands[i] == command)
            return static_cast<int>(3 * i);
    return -1;
}

QPixmap CNewMenuIcons::Image(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return {};
    return m_images[index];
}

void CNewMenuIcons::Release()
{
    // The count starts at 0, so the strip may be gone after this call and must not be touched
    // again.
    if (--m_refs <= 0)
        delete this;
}

bool CNewMenuIcons::Reload()
{
    return LoadToolBar();
}

bool ReadToolBarFile(int resourceId, QSize& size, std::vector<std::pair<unsigned, int>>& buttons)
{
    using namespace brl;
    std::string text;
    if (!ReadWholeFile(JoinPath(JoinPath(ProgramFolder(), "toolbars"), std::to_string(resourceId) + ".txt"), text))
        return false;
    std::istringstream lines(text);
    std::string line;
    int version = 0, width = 0, height = 0;
    buttons.clear();
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || line == "\r")
            continue;
        std::istringstream fields(line);
        // The first line that is neither blank nor a comment is the header: "1 16 15" sets 16 x 15
        // cells, and a following "100 3" is command 100 with icon 3.
        if (version == 0) {
            if (!(fields >> version >> width >> height) || width <= 0 || height <= 0)
                return false;
            continue;
        }
        unsigned command = 0;
        int icon = -1;
        if (!(fields >> command))
            continue;
        // On a line that ends after the command nothing is read here, and icon keeps its -1.
        fields >> icon;
        buttons.emplace_back(command, icon);
    }
    size = QSize(width, height);
    return version != 0;
}

bool CNewMenuIcons::LoadToolBar()
{
    using namespace brl;
    const std::string folder = JoinPath(ProgramFolder(), "toolbars");
    QSize cellSize;
    std::vector<std::pair<unsigned, int>> buttons;
    if (!ReadToolBarFile(m_resourceId, cellSize, buttons))
        return false;
    // Separators have no cell in the picture, so they must go before positions are counted.
    std::erase_if(buttons, [](const auto& button) { return button.first == 0; });
    if (buttons.empty())
        return false;
    const int width = cellSize.width();
    const int height = cellSize.height();

    // The pictures: the strip picture cut in button-wide cells, else each button's run-time icon.
    std::vector<QImage> images;
    const QString picture = QString::fromUtf8(ToSystemPath(JoinPath(folder, std::to_string(m_resourceId) + ".png")));
    QImage strip(picture);
    if (!strip.isNull()) {
        // Five buttons of width 16 need a picture at least 80 pixels wide; a larger one is
        // accepted.
        if (strip.width() < width * static_cast<int>(buttons.size()) || strip.height() < height)
            return false;
        // Must be asked before the conversion, after which the image has an alpha channel in any
        // case.
        const bool masked = !strip.hasAlphaChannel();
        strip = strip.convertToFormat(QImage::Format_ARGB32);
        if (masked) {
            const ColorRef key = m_transparent == 0xFF000000 ? GetFaceColor() : m_transparent;
            for (int y = 0; y < strip.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
                for (int x = 0; x < strip.width(); ++x)
                    if (MakeRgb(qRed(row[x]), qGreen(row[x]), qBlue(row[x])) == key)
                        row[x] = qRgba(0, 0, 0, 0);
            }
        }
        for (size_t i = 0; i < buttons.size(); ++i)
            images.push_back(strip.copy(static_cast<int>(i) * width, 0, width, height));
    } else {
        for (const auto& [command, icon] : buttons) {
            if (icon < 0)
                return false;
            QImage cell(width, height, QImage::Format_ARGB32);
            cell.fill(Qt::transparent);
            // The icon is square and centred: a 24 x 16 cell gets a 16-pixel icon at x = 4.
            const int side = std::min(width, height);
            QPainter p(&cell);
            p.drawPixmap((width - side) / 2, (height - side) / 2, LoadIconPixmap(icon, side));
            p.end();
            images.push_back(cell);
        }
    }
    // Members change only from here on, so a failed reload leaves the former commands and images
    // in use.
    m_size = QSize(width, height);
    m_commands.clear();
    for (const auto& button : buttons)
        m_commands.push_back(button.first);
    m_normal = std::move(images);
    RebuildDerived();
    return true;
}

void CNewMenuIcons::RebuildDerived()
{
    const ColorRef tint = brl::DisabledIconTint();
    m_images.clear();
    for (const QImage& normal : m_normal) {
        // This order is what the offsets +0, +1 and +2 from IndexOfCommand rely on.
        m_images.push_back(QPixmap::fromImage(normal));
        m_images.push_back(QPixmap::fromImage(MapPixels(normal, brl::ShadedIconPixel)));
        m_images.push_back(QPixmap::fromImage(MapPixels(normal, [tint](ColorRef c) { return brl::DisabledIconPixel(c, tint); })));
    }
}
