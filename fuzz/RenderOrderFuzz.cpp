// Any bytes as the filled HTML of a print, through the whole own engine into a PDF in memory.
#include "fuzz/FuzzSupport.h"
#include "printing/renderer/RenderOrderUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    morvek::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TRenderOrder order;
    order.html = morvek::fuzz::bytes(data, size);
    order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
    // Hangs are findings of the fuzzer's own time limit, so the engine's stays out of the way.
    order.timeLimit = std::chrono::milliseconds(0);
    (void)order.execute();
    return 0;
}
