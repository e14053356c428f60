// The picture control: loading, the off-screen image and GIF playback on UI-thread timers.
#include "controls/ui/picture_ex.h"

#include "controls/control_env.h"
#include "controls/ui/ui_support.h"
#include "platform/fs.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <climits>

// The pictures built into the program live in a static library: their registration is
// pulled in by name before the first resource is opened.
static void InitPictureResources()
{
    // The static initialiser runs the registration once, however many pictures are loaded.
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay at global
    // scope.
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace {

// How often a playing picture looks at the main window's closing flag, so that a frame that
// waits long (or until stopped) does not keep it playing after the window closed.
constexpr int kClosingWatchMs = 100;

// Decoded frames are kept for the whole animation: a GIF whose frames together would take
// more pixels than this loses its later frames instead of exhausting memory.
constexpr long long kMaxFramePixels = 32LL * 1024 * 1024;

QImage Decode(const QByteArray& data, const char* format)
{
    // With a null format Qt detects the image type from the data itself.
    QImage image = QImage::fromData(data, format);
    if (image.isNull())
        return image;
    // The same pixel format as the off-screen image, so painting a frame needs no conversion.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent)
{
    // Single shot because each frame has its own delay: ShowCurrentFrame() starts the timer anew
    // for every frame that is to be followed by another.
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &CPictureEx::NextFrame);
    m_closingWatch.setInterval(kClosingWatchMs);
    connect(&m_closingWatch, &QTimer::timeout, this, [this] {
        if (brl::IsMainClosing())
            EndPlaying();
    });
}

CPictureEx::~CPictureEx()
{
    UnLoad();
}

bool CPictureEx::Load(const QByteArray& data)
{
    UnLoad();
    const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    bool loaded = false;
    if (brl::HasGifSignature(bytes)) {
        loaded = LoadGif(data);
    } else {
        m_single = Decode(data, nullptr);
        m_width = m_single.width();
        m_height = m_single.height();
        loaded = !m_single.isNull() && Prepare(m_width, m_height);
    }
    // LoadGif() sets the GIF flag, the sizes and perhaps some frames before it can fail, so a
    // failure has to be cleaned up here to leave the control empty.
    if (!loaded)
        UnLoad();
    return loaded;
}

bool CPictureEx::LoadGif(const QByteArray& data)
{
    const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    const std::optional<brl::GifLayout> layout = brl::ReadGifLayout(bytes);
    if (!layout)
        return false;
    m_isGif = true;
    m_screen = layout->screen;
    m_width = layout->screen.width;
    m_height = layout->screen.height;
    const int count = brl::CountGifFrames(bytes, layout->firstBlock);
    if (count == 0)
        return false;
    // A single frame is decoded from the whole file, not from a cut-out, and Draw() scales the
    // result to the logical screen size.
    if (count == 1) {
        m_single = Decode(data, "GIF");
        return !m_single.isNull() && Prepare(m_width, m_height);
    }
    // Running total of the pixels kept. With 1000 x 1000 frames the limit of 33,554,432 lets 33
    // frames in; the 34th would make 34,000,000 and ends the loop. If the first frame alone is
    // over the limit, no frame is kept and the load fails.
    long long pixels = 0;
    for (const brl::GifFrame& cut : brl::CutGifFrames(bytes, *layout)) {
        const long long area = static_cast<long long>(cut.width) * cut.height;
        if (pixels + area > kMaxFramePixels)
            break;
        // The cut-out frame is decoded as if it lay at the origin; its real place on the logical
        // screen is kept in frame.rect and applied when it is painted.
        const std::string alone = brl::GifFrameAtOrigin(cut);
        Frame frame;
        frame.image = Decode(QByteArray(alone.data(), static_cast<qsizetype>(alone.size())), "GIF");
        if (frame.image.isNull())
            continue;   // a frame the decoder refuses is left out of the animation
        pixels += area;
        frame.rect = QRect(cut.left, cut.top, cut.width, cut.height);
        frame.delay = cut.delay;
        frame.disposal = cut.disposal;
        m_frames.push_back(std::move(frame));
    }
    return !m_frames.empty() && Prepare(m_width, m_height);
}

bool CPictureEx::LoadFromFile(const std::string& path)
{
    std::string bytes;
    if (!brl::ReadWholeFile(path, bytes)) {
        UnLoad();
        return false;
    }
    return Load(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool CPictureEx::LoadFromResource(int id, const QString& type)
{
    return LoadFromResource(QString::number(id), type);
}

bool CPictureEx::LoadFromResource(const QString& name, const QString& type)
{
    // Has to come before the open, or the ":/" path may not be registered yet.
    InitPictureResources();
    QFile file(QStringLiteral(":/%1/%2").arg(type, name));
    if (!file.open(QIODevice::ReadOnly)) {
        UnLoad();
        return false;
    }
    return Load(file.readAll());
}

// Sizes the control to the picture and makes the off-screen image that all painting goes to.
// m_prepared is set last, so Draw(), SetBkColor() and paintEvent() do nothing until the image
// exists.
bool CPictureEx::Prepare(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    resize(width, height);
    m_offscreen = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (m_offscreen.isNull())
        return false;
    // Each load starts again from the button face colour, so a colour set with SetBkColor() has to
    // be set after loading.
    m_background = brl::GetSysColor(brl::SysColor::ButtonFace);
    m_offscreen.fill(brl::ToQColor(m_background));
    m_prepared = true;
    return true;
}

bool CPictureEx::Draw()
{
    if (!m_prepared)
        return false;
    if (m_isGif && m_frames.size() > 1) {
        if (!m_playing) {
            m_playing = true;
            // Matters when playing resumes after Stop(): the frame still on show is disposed of
            // first, then painted again by ShowCurrentFrame(). At the very first start the image
            // holds only background, so this changes nothing.
            if (m_current < static_cast<int>(m_frames.size()))
                Dispose(m_frames[static_cast<std::size_t>(m_current)]);
            m_closingWatch.start();
            ShowCurrentFrame();
        }
        return false;
    }
    QPainter painter(&m_offscreen);
    if (!m_single.isNull()) {
        painter.drawImage(QRect(0, 0, m_width, m_height), m_single);
    } else if (m_frames.size() == 1) {
        // The only frame of an animation the decoder took: a still picture.
        painter.drawImage(m_frames.front().rect.topLeft(), m_frames.front().image);
    } else {
        return false;
    }
    painter.end();
    update();
    return true;
}

// Paints frame m_current, announces it and arms the timer that leads to NextFrame(), which calls
// back here. This loop goes on until EndPlaying() or a frame without a time limit.
void CPictureEx::ShowCurrentFrame()
{
    if (!m_playing || brl::IsMainClosing()) {
        EndPlaying();
        return;
    }
    const Frame& frame = m_frames[static_cast<std::size_t>(m_current)];
    // The area has to be copied before the frame is painted over it, because Dispose() puts this
    // copy back when the frame's time is up.
    if (frame.disposal == 3) {
        m_savedArea = m_offscreen.copy(frame.rect);
        m_hasSavedArea = true;
    }
    QPainter painter(&m_offscreen);
    painter.drawImage(frame.rect.topLeft(), frame.image);
    painter.end();
    update();
    emit frameShown(m_current);
    // The slot above may have stopped or unloaded the picture.
    if (!m_playing)
        return;
    // A negative wait starts no timer: the frame stays on show while m_playing remains true, and
    // the closing watch goes on running.
    const long long wait = brl::GifFrameWaitMs(frame.delay);
    if (wait >= 0)
        m_frameTimer.start(static_cast<int>(std::min<long long>(wait, INT_MAX)));
}

void CPictureEx::NextFrame()
{
    if (!m_playing)
        return;
    // The old frame is disposed of before the index moves on, since its own disposal decides what
    // the next frame is painted over.
    Dispose(m_frames[static_cast<std::size_t>(m_current)]);
    // After the last frame the whole image goes back to background, so each round starts alike.
    // With 3 frames, index 2 becomes 3 and wraps to 0.
    if (++m_current >= static_cast<int>(m_frames.size())) {
        m_current = 0;
        m_offscreen.fill(brl::ToQColor(m_background));
    }
    ShowCurrentFrame();
}

void CPictureEx::Dispose(const Frame& frame)
{
    // Disposal 2 clears the frame's area to m_background. Values other than 2 and 3 leave the
    // frame in place, and the next one is painted on top.
    if (frame.disposal == 2) {
        FillRect(frame.rect);
    } else if (frame.disposal == 3 && m_hasSavedArea) {
        QPainter painter(&m_offscreen);
        // Source mode copies the saved pixels as they are, alpha included, instead of blending
        // them over the frame being removed.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(frame.rect.topLeft(), m_savedArea);
        painter.end();
        m_savedArea = QImage();
        m_hasSavedArea = false;
    }
}

void CPictureEx::FillRect(const QRect& rect)
{
    QPainter painter(&m_offscreen);
    painter.fillRect(rect, brl::ToQColor(m_background));
}

// m_current is left alone, so a later Draw() goes on from the frame where playing ended.
void CPictureEx::EndPlaying()
{
    m_frameTimer.stop();
    m_closingWatch.stop();
    m_playing = false;
}

void CPictureEx::Stop()
{
    EndPlaying();
}

void CPictureEx::UnLoad()
{
    // Playing ends before the frames are released, because the timer's path indexes m_frames and
    // relies on m_playing being false when there are none.
    Stop();
    m_single = QImage();
    m_frames.clear();
    m_offscreen = QImage();
    m_savedArea = QImage();
    m_hasSavedArea = false;
    m_prepared = false;
    m_isGif = false;
    m_screen = {};
    m_width = 0;
    m_height = 0;
    m_current = 0;
    m_background = 0xFFFFFF;
    update();
}

int CPictureEx::GetFrameCount() const
{
    // Counts the frames kept in memory, which can be fewer than the file holds when some were
    // refused or over the pixel limit.
    return m_isGif && m_frames.size() > 1 ? static_cast<int>(m_frames.size()) : 0;
}

void CPictureEx::SetBkColor(ColorRef color)
{
    if (!m_prepared)
        return;
    m_background = color;
    // This paints over a still picture too, which comes back with the next Draw().
    m_offscreen.fill(brl::ToQColor(color));
    update();
}

void CPictureEx::SaveData(const std::string& path, const QByteArray& data)
{
    brl::WriteFileAtomic(path, std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}

void CPictureEx::paintEvent(QPaintEvent*)
{
    if (!m_prepared)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_offscreen);
}
