// Bytes from the tester's serial line: assembled into lines as the measurement screen
// does (a line ends at CR) and each line put through the protocol's rules.

#include "fuzz/FuzzCheck.h"
#include "measurement/logic/TesterProtocol.h"
#include "tester/TesterLine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TTesterLine line;
    TTesterProtocol protocol;
    for (std::size_t i = 0; i < size; ++i) {
        line.AddByte(char(data[i]));
        if (data[i] != '\r')
            continue;
        for (QChar c : line.Text())
            FUZZ_CHECK(c.unicode() != 0x02 && c.unicode() != 0x03 && c.unicode() != 0x0A && c.unicode() != 0x0D);
        const TesterLineEffects effects = protocol.HandleLine(line.Text());
        const TesterMeasurement &measurement = protocol.Measurement();
        for (const QString *value :
             {&measurement.sWert_Schuh_L, &measurement.sWert_Schuh_R, &measurement.sWert_Armband, &measurement.sMessung_Fehlercode})
            FUZZ_CHECK(value->size() <= TTesterProtocol::ValueTextLength);
        // A stored verdict always arms the close timer with one of the two intervals.
        if (effects.Store)
            FUZZ_CHECK(effects.TimerInterval == TTesterProtocol::IntervalAfterPass
                       || effects.TimerInterval == TTesterProtocol::IntervalAfterFailure);
        FUZZ_CHECK(effects.MemoLines.size() <= 9);
        line.Clear();
    }
    return 0;
}
