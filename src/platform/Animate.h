// The busy animation: stock clips drawn here or the frames of an animated image
// file, advanced on a timer.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

#include "platform/ComCtrlEnums.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ImgList.h"

class QTimer;

namespace kv {

// A small animation: one of the stock clips (drawn here) or the frames of an
// animated image file. Frames are numbered from 1; they advance on a timer only
// while Active, from StartFrame to StopFrame, Repetitions times (0: for ever).
class TAnimate : public TCustomControl {
    Q_OBJECT
    Q_CLASSINFO("PropertyType:Color", "TColor")
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(kv::ComCtrlEnums::TCommonAVI CommonAVI READ CommonAVI WRITE SetCommonAVI)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(int StartFrame READ StartFrame WRITE SetStartFrame)
    Q_PROPERTY(int StopFrame READ StopFrame WRITE SetStopFrame)
    Q_PROPERTY(int Repetitions READ Repetitions WRITE SetRepetitions)
    Q_PROPERTY(int FrameCount READ FrameCount)
    Q_PROPERTY(int FrameWidth READ FrameWidth)
    Q_PROPERTY(int FrameHeight READ FrameHeight)
    Q_PROPERTY(int Frame READ Frame)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(kv::TNotifyEvent OnOpen MEMBER OnOpen)
    Q_PROPERTY(kv::TNotifyEvent OnClose MEMBER OnClose)
    Q_PROPERTY(kv::TNotifyEvent OnStart MEMBER OnStart)
    Q_PROPERTY(kv::TNotifyEvent OnStop MEMBER OnStop)
public:
    explicit TAnimate(TComponent* AOwner);
    ~TAnimate() override;

    bool Active() const { return FActive; }
    void SetActive(bool on);
    TCommonAVI CommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI avi);
    QString FileName() const { return FFileName; }
    // Frames of an animated image (GIF and the like); EInvalidOperation when the
    // file gives none.
    void SetFileName(const QString& fileName);
    int StartFrame() const { return FStartFrame; }
    void SetStartFrame(int frame);
    int StopFrame() const { return FStopFrame; }
    void SetStopFrame(int frame);
    int Repetitions() const { return FRepetitions; }
    void SetRepetitions(int count) { FRepetitions = count < 0 ? 0 : count; }
    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    int FrameWidth() const;
    int FrameHeight() const;
    // The frame shown now (0 with no clip).
    int Frame() const { return FFrame; }
    bool Center() const { return FCenter; }
    void SetCenter(bool on);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    // Image of frame (1-based); null when out of range.
    QImage FrameImage(int frame) const;

    // Plays frames from..to, count times (0: for ever).
    void Play(int fromFrame, int toFrame, int count);
    void Stop();
    void Seek(int frame);
    void Reset();

    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;

protected:
    void Loaded() override;
    void Paint(QPainter& painter) override;

private:
    void Open(std::vector<QImage> frames, int interval);
    void NextFrame();
    void StopPlaying(bool raise);
    std::vector<QImage> FFrames;
    QTimer* FTimer = nullptr;
    TCommonAVI FCommonAVI = aviNone;
    QString FFileName;
    int FFrame = 0;
    int FStartFrame = 1;
    int FStopFrame = 0;
    int FRepetitions = 0;
    int FPlayed = 0;
    int FInterval = 100;
    bool FActive = false;
    bool FPendingActive = false;
    bool FCenter = true;
    bool FTransparent = true;
    bool FAutoSize = true;
};

// The frames of a stock clip, each 16 x 16 (none for aviNone).
std::vector<QImage> CommonAviFrames(TCommonAVI avi);

}  // namespace kv
