/*
 * The starter and pad live in function-local statics, built at first use, so a setter may run
 * during static initialisation; a later setting replaces the earlier one.
 */
#include "printing/DocumentSeams.h"

namespace DocumentSeams {

namespace {
WordStarter& wordStarter()
{
    static WordStarter starter;
    return starter;
}
SignaturePad*& currentPad()
{
    static SignaturePad* pad = nullptr;
    return pad;
}
} // namespace

void setWordStarter(WordStarter starter)
{
    wordStarter() = std::move(starter);
}

std::unique_ptr<TWordAutomation> startWord()
{
    return wordStarter() ? wordStarter()() : nullptr;
}

void setSignaturePad(SignaturePad* pad)
{
    currentPad() = pad;
}

SignaturePad* signaturePad()
{
    return currentPad();
}

} // namespace DocumentSeams
