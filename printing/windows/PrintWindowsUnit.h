#pragma once

#include "shell/PrintServices.h"

// Printing as the shell and the record pages reach it.
namespace PrintWindowsUnit {

class TPrintServices : public shell::PrintServices
{
public:
    // The receipt of one possession and the handover protocol of a person.
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                            std::unique_ptr<TDoneTransfersList> transfers) override;
    void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                               bool holdingsOverview) override;
};

// Installs the printing services for the rest of the run (in place of the shell's placeholder).
void installPrintServices();

} // namespace PrintWindowsUnit
