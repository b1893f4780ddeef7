/*
 * Draws the stock busy clips and runs TAnimate, a control that shows one frame of a clip at a time
 * and steps through the frames on a QTimer. Frames come either from CommonAviFrames, which paints
 * eight 16 x 16 images with QPainter, or from an image file read with QImageReader. Both paths end
 * in Open, which stops playback without OnStop, swaps the frames, resets the range to the whole
 * clip and raises OnClose and OnOpen. Play sets the range and starts the timer, and each timeout
 * runs NextFrame until the pass count reaches Repetitions. While the form loads, SetActive only
 * records the request and Loaded applies it.
 */
#include "platform/Animate.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "platform/Dispatch.h"
#include "platform/Forms.h"

namespace kv {

// ---- animation --------------------------------------------------------------------

namespace {

// Frames per stock clip. AviFrame divides by kAviFrames - 1 to get a step from 0 to 1, so this
// must stay at least 2.
constexpr int kAviFrames = 8;
constexpr int kAviSize = 16;

// A white sheet with its top-right corner cut by 3 units. It is ruled every 2 units from 3 below
// the top down to 1 above the bottom, 2 in from each side.
void DrawPage(QPainter& p, const QRectF& r) {
    QPainterPath path;
    const qreal fold = 3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(96, 96, 96), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setPen(QPen(QColor(150, 170, 200), 1));
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// The body starts 2 units down, and a tab half the width fills those 2 units on top.
void DrawFolder(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(128, 96, 0), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(r.left(), r.top() + 2, r.width(), r.height() - 2));
    p.drawRect(QRectF(r.left(), r.top(), r.width() / 2, 2));
}

// A case 3 units short of the rect, a blue screen inset by 2, and a base strip along the bottom.
void DrawComputer(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() - 3));
    p.setBrush(QColor(0, 96, 160));
    p.drawRect(QRectF(r.left() + 2, r.top() + 2, r.width() - 4, r.height() - 7));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(r.left() + 2, r.bottom() - 2, r.width() - 4, 2));
}

void DrawBin(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(180, 190, 200));
    p.drawRect(QRectF(r.left(), r.top() + 1, r.width(), r.height() - 1));
    p.drawLine(QPointF(r.left() - 1, r.top()), QPointF(r.right() + 1, r.top()));
}

// The handle is drawn first so the half-transparent lens (alpha 200) covers its inner end.
void DrawMagnifier(QPainter& p, const QPointF& centre) {
    p.setPen(QPen(QColor(90, 60, 20), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(2.2, 2.2), centre + QPointF(4.8, 4.8));
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(170, 220, 255, 200));
    p.drawEllipse(centre, 3.0, 3.0);
}

QImage AviFrame(TCommonAVI avi, int frame) {
    QImage image(kAviSize, kAviSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // t goes round one full circle over the clip (frame 2 gives pi/2), so the magnifier's orbit
    // joins up when playback wraps from the last frame to the first.
    const qreal t = 2 * M_PI * frame / kAviFrames;
    // Linear progress from frame 0 (0) to frame 7 (1), used by the moving-page clips.
    const qreal step = static_cast<qreal>(frame) / (kAviFrames - 1);
    switch (avi) {
        case aviFindFolder:
        case aviFindFile:
        case aviFindComputer: {
            if (avi == aviFindFile) {
                // The .5 offsets put the one-pixel antialiased outlines on pixel centres.
                DrawPage(p, QRectF(4.5, 0.5, 9, 11));
                DrawPage(p, QRectF(1.5, 2.5, 9, 11));
            } else if (avi == aviFindFolder) {
                DrawFolder(p, QRectF(1.5, 3.5, 13, 9));
            } else {
                DrawComputer(p, QRectF(1.5, 1.5, 13, 12));
            }
            // The magnifier circles over the object.
            DrawMagnifier(p, QPointF(7 + 3 * std::cos(t), 6 + 2.5 * std::sin(t)));
            break;
        }
        case aviCopyFiles:
        case aviCopyFile: {
            DrawFolder(p, QRectF(0.5, 9.5, 5, 5));
            DrawFolder(p, QRectF(10.5, 9.5, 5, 5));
            const qreal x = 1 + 9 * step;
            // The page arcs between the folders: y is 6 at both ends and lowest near the middle,
            // e.g. frame 3 gives step 3/7 and y of about 1.1.
            const qreal y = 6 - 5 * std::sin(M_PI * step);
            DrawPage(p, QRectF(x, y, 5, 6));
            break;
        }
        case aviRecycleFile:
        case aviDeleteFile: {
            DrawBin(p, QRectF(8.5, 8.5, 6, 7));
            // The page slides from (1,1) to (9,7), onto the bin at 8.5.
            DrawPage(p, QRectF(1 + 8 * step, 1 + 6 * step, 5, 6));
            break;
        }
        case aviEmptyRecycle: {
            DrawBin(p, QRectF(5.5, 8.5, 6, 7));
            // The reverse motion: the page leaves the bin, going from (6,8) to (1,1).
            DrawPage(p, QRectF(6 - 5 * step, 8 - 7 * step, 5, 6));
            break;
        }
        // aviNone leaves the frame fully transparent.
        case aviNone: break;
    }
    return image;
}

}  // namespace

std::vector<QImage> CommonAviFrames(TCommonAVI avi) {
    std::vector<QImage> frames;
    // An empty list makes Open treat the control as having no clip.
    if (avi == aviNone) return frames;
    for (int i = 0; i < kAviFrames; ++i) frames.push_back(AviFrame(avi, i));
    return frames;
}

TAnimate::TAnimate(TComponent* AOwner) : TCustomControl(AOwner) {
    FTimer = new QTimer(this);
    FTimer->setInterval(FInterval);
    // The timer runs at FInterval until Open changes it, and it only advances frames through
    // NextFrame.
    connect(FTimer, &QTimer::timeout, this, Guarded(this, [this] { NextFrame(); }));
    // Default size. With AutoSize on, Open replaces it with the first frame's size.
    SetBounds(0, 0, 100, 80);
}

TAnimate::~TAnimate() { FTimer->stop(); }

int TAnimate::FrameWidth() const { return FFrames.empty() ? 0 : FFrames.front().width(); }
int TAnimate::FrameHeight() const { return FFrames.empty() ? 0 : FFrames.front().height(); }

QImage TAnimate::FrameImage(int frame) const {
    // Frames are 1-based, so frame 0 (no clip) gives a null image and Paint draws nothing.
    if (frame < 1 || frame > FrameCount()) return QImage();
    return FFrames[static_cast<size_t>(frame - 1)];
}

void TAnimate::Open(std::vector<QImage> frames, int interval) {
    // Swapping a clip stops playback silently, so OnStop is not raised here.
    StopPlaying(false);
    // Checked before the move, so OnClose fires only when an earlier clip is replaced.
    const bool hadClip = !FFrames.empty();
    FFrames = std::move(frames);
    // Intervals below 10 ms are raised to 10, so an interval of 5 runs at 10.
    FInterval = std::max(10, interval);
    FTimer->setInterval(FInterval);
    FStartFrame = 1;
    FStopFrame = FrameCount();
    FFrame = FFrames.empty() ? 0 : 1;
    if (hadClip && OnClose) OnClose(this);
    if (!FFrames.empty()) {
        if (FAutoSize) SetBounds(Left(), Top(), FrameWidth(), FrameHeight());
        if (OnOpen) OnOpen(this);
    }
    Invalidate();
}

void TAnimate::SetCommonAVI(TCommonAVI avi) {
    FCommonAVI = avi;
    FFileName.clear();
    // Stock clips always run at 100 ms per frame.
    Open(CommonAviFrames(avi), 100);
}

void TAnimate::SetFileName(const QString& fileName) {
    if (fileName.isEmpty()) {
        FFileName.clear();
        // An empty name clears frames only when no stock clip is set, so a stock clip shown now
        // stays.
        if (FCommonAVI == aviNone) Open({}, 100);
        return;
    }
    QImageReader reader(fileName);
    std::vector<QImage> frames;
    int delay = 100;
    // Reads until the reader gives a null image. A format without animation stops after its first
    // image.
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        frames.push_back(image.convertToFormat(QImage::Format_ARGB32));
        // The whole clip uses one interval: the last positive per-frame delay, or 100 ms if there
        // is none.
        if (reader.nextImageDelay() > 0) delay = reader.nextImageDelay();
        if (!reader.supportsAnimation()) break;
    }
    // Thrown before anything is assigned, so the current clip, FileName and CommonAVI stay as they
    // were.
    if (frames.empty()) throw EInvalidOperation("Cannot open animation " + fileName.toStdString());
    FFileName = fileName;
    FCommonAVI = aviNone;
    Open(std::move(frames), delay);
}

void TAnimate::SetActive(bool on) {
    if (IsLoading()) {
        // Both true and false are recorded, but Loaded acts only on true.
        FPendingActive = on;
        return;
    }
    if (on == FActive) return;
    // Play reuses the stored range and repetition count.
    if (on)
        Play(FStartFrame, FStopFrame, FRepetitions);
    else
        Stop();
}

void TAnimate::Loaded() {
    TCustomControl::Loaded();
    if (FPendingActive) {
        FPendingActive = false;
        SetActive(true);
    }
}

void TAnimate::SetStartFrame(int frame) {
    // Clamped to 1..FrameCount when a clip exists; otherwise only raised to at least 1. A running
    // clip restarts from the new range.
    FStartFrame = std::max(1, FrameCount() > 0 ? std::min(frame, FrameCount()) : frame);
    if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

void TAnimate::SetStopFrame(int frame) {
    // 0 is allowed here, and Play reads any value below 1 as the last frame. For example, 0 with
    // 10 frames plays up to frame 10.
    FStopFrame = std::max(0, FrameCount() > 0 ? std::min(frame, FrameCount()) : frame);
    if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

void TAnimate::Play(int fromFrame, int toFrame, int count) {
    // With no clip nothing starts, and Active stays false.
    if (FFrames.empty()) return;
    const int n = FrameCount();
    fromFrame = std::clamp(fromFrame, 1, n);
    // The end is never before the start: with 8 frames, Play(5, 3, 0) plays frames 5 to 5.
    toFrame = toFrame < 1 ? n : std::clamp(toFrame, fromFrame, n);
    FStartFrame = fromFrame;
    FStopFrame = toFrame;
    // A negative count becomes 0, which plays for ever. FPlayed restarts, so a replay gets the
    // full count again.
    FRepetitions = std::max(0, count);
    FPlayed = 0;
    FFrame = fromFrame;
    const bool starting = !FActive;
    FActive = true;
    FTimer->start();
    Invalidate();
    // OnStart fires only on the change from stopped to playing, not when a running clip is
    // restarted.
    if (starting && OnStart) OnStart(this);
}

void TAnimate::NextFrame() {
    if (!FActive || FFrames.empty()) return;
    if (FFrame < FStopFrame) {
        ++FFrame;
    } else {
        // Each arrival at the stop frame ends one pass. With range 1..3 and Repetitions 2, the
        // frames shown are 1,2,3,1,2,3, and it stops on 3.
        ++FPlayed;
        if (FRepetitions > 0 && FPlayed >= FRepetitions) {
            StopPlaying(true);
            return;
        }
        FFrame = FStartFrame;
    }
    Invalidate();
}

void TAnimate::Stop() { StopPlaying(true); }

void TAnimate::StopPlaying(bool raise) {
    // The timer is stopped even when the control is already inactive. OnStop fires only on the
    // change from active to inactive, and only when raise is set.
    FTimer->stop();
    if (!FActive) return;
    FActive = false;
    if (raise && OnStop) OnStop(this);
}

void TAnimate::Seek(int frame) {
    // Seeking stops playback and raises OnStop if the clip was playing.
    StopPlaying(true);
    if (!FFrames.empty()) FFrame = std::clamp(frame, 1, FrameCount());
    Invalidate();
}

void TAnimate::Reset() { Seek(FStartFrame); }

void TAnimate::SetCenter(bool on) {
    FCenter = on;
    Invalidate();
}

void TAnimate::SetTransparent(bool on) {
    FTransparent = on;
    Invalidate();
}

void TAnimate::SetAutoSize(bool on) {
    FAutoSize = on;
    // Only switching AutoSize on with a clip resizes the control. Switching it off keeps the
    // current size.
    if (on && !FFrames.empty()) SetBounds(Left(), Top(), FrameWidth(), FrameHeight());
}

void TAnimate::Paint(QPainter& painter) {
    if (!FTransparent) painter.fillRect(QRect(0, 0, Width(), Height()), ColorToQColor(Color()));
    const QImage image = FrameImage(FFrame);
    if (image.isNull()) return;
    // With Center, a 16 x 16 frame in the default 100 x 80 control is drawn at (42,32).
    const QPoint at = FCenter ? QPoint((Width() - image.width()) / 2, (Height() - image.height()) / 2) : QPoint(0, 0);
    painter.drawImage(at, image);
}

}  // namespace kv
