// CPictureEx: a picture control that shows any image Qt reads and plays animated GIFs.
// Each GIF frame is cut out as a one-frame GIF (controls/gif_walker.h), decoded alone and
// painted into an off-screen image with its delay and disposal. Playback runs on timers of
// the UI thread; it stops by itself once the main window is closing.
#pragma once

#include "controls/gif_walker.h"
#include "core/colors.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class CPictureEx : public QWidget {
    Q_OBJECT
public:
    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    // Loaders: each unloads first and answers false with the control left empty. GIF87a and
    // GIF89a data is walked frame by frame (one frame: a still picture); any other data goes
    // whole to the image decoder. The caller keeps its data.
    bool Load(const QByteArray& data);
    // A file (CP932 path).
    bool LoadFromFile(const std::string& path);
    // A picture built into the program: ":/<type>/<id or name>".
    bool LoadFromResource(int id, const QString& type = QStringLiteral("GIF"));
    bool LoadFromResource(const QString& name, const QString& type = QStringLiteral("GIF"));

    // A still picture is painted and true returned. An animated GIF starts playing and the
    // answer is false, as it always was; false too when nothing is loaded.
    bool Draw();
    // Ends playing at once; the picture keeps the frame it shows.
    void Stop();
    // Back to empty: frames released, background white.
    void UnLoad();

    bool IsPlaying() const { return m_playing; }
    QSize GetSize() const { return {m_width, m_height}; }
    bool IsGIF() const { return m_isGif; }
    // Frames of an animated GIF, 0 for anything else.
    int GetFrameCount() const;
    // The background fills the whole picture at once when one is loaded.
    void SetBkColor(ColorRef color);
    ColorRef GetBkColor() const { return m_background; }
    // The logical screen of the loaded GIF.
    const brl::GifLogicalScreen& GetLogicalScreen() const { return m_screen; }
    // Writes picture data to a file (CP932 path); a failure is ignored.
    static void SaveData(const std::string& path, const QByteArray& data);

    // The picture as it is painted, and the frame it shows.
    const QImage& OffscreenImage() const { return m_offscreen; }
    int CurrentFrame() const { return m_current; }

signals:
    // A frame of the animation was painted into the off-screen image.
    void frameShown(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame {
        QImage image;
        QRect rect;           // left, top, width, height from the image descriptor
        int delay = -1;
        int disposal = 0;
    };

    bool LoadGif(const QByteArray& data);
    bool Prepare(int width, int height);
    void ShowCurrentFrame();
    void NextFrame();
    void Dispose(const Frame& frame);
    void FillRect(const QRect& rect);
    void EndPlaying();

    int m_width = 0;
    int m_height = 0;
    ColorRef m_background = 0xFFFFFF;
    int m_current = 0;
    bool m_isGif = false;
    bool m_playing = false;
    bool m_prepared = false;
    brl::GifLogicalScreen m_screen;
    QImage m_single;
    std::vector<Frame> m_frames;
    QImage m_offscreen;
    QImage m_savedArea;       // what lies under a frame with disposal 3
    bool m_hasSavedArea = false;
    QTimer m_frameTimer;
    QTimer m_closingWatch;
};
