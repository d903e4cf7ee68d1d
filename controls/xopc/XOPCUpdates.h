#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell {

class CPacetick;
class XOPC;
class XOPCTimerSink;

// The timed work of the data control, on one timer object: display updates
// of the list's rows on screen and of an open plot (Time1), collection
// events (Time2), and the watch on the selected server's state that also
// moves pending error texts into the log (Time3).
//
// Whenever the timer is started from stopped it is first reset and given a
// 5 ms tick at 2 ms resolution; starting a channel while it runs stops and
// restarts it around the change, which keeps the other channels' schedules.
class XOPCUpdates {
public:
    explicit XOPCUpdates(XOPC& control);
    ~XOPCUpdates();

    // Makes the timer through the factory; without one, the host is told
    // with a message box and the control goes on without timed work.
    void CreateTimer();
    std::shared_ptr<CPacetick> Timer() const { return m_timer; }
    // Disables and drops the timer; no tick reaches the control afterwards.
    void DropTimer();

    bool StartDisplayUpdate(int32_t interval);
    void StopDisplayUpdate();
    bool StartCollectionUpdates();
    void StopCollectionUpdates();
    bool StartStateWatch();

    void RefreshItemList();
    void RaiseBatchEvents();
    void CheckServerState();

    int32_t PlotSampleCounter() const { return m_plotSampleCounter; }

private:
    bool RunTimerChannel(int channel, float seconds);
    void EnableTimerFromScratch();
    void FeedPlot();

    XOPC& m_control;
    std::shared_ptr<CPacetick> m_timer;
    std::shared_ptr<XOPCTimerSink> m_timerSink;
    // The arrays the all-items batches are taken into, kept from one take to
    // the next so that the buffer reuses their storage, texts included.
    struct AllBatch {
        OleArray<std::string> aliases, itemIds;
        OleArray<Variant> values;
        OleArray<double> dateTimes;
        OleArray<int32_t> qualities;
    };
    AllBatch m_allBatch;
    int32_t m_lastServerState = 0;
    int32_t m_plotSampleCounter = 0;
};

}  // namespace tagwell
