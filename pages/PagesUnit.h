#pragma once

#include "shell/PageServices.h"

// The record pages as the shell reaches them.
namespace pages {

class TPageServices : public shell::PageServices
{
public:
    shell::RecordPage* createPage(int index, QWidget* parent) override;
    std::unique_ptr<shell::TextMatcher> newTextMatcher() override;
    void showInfoWindow(QWidget* form, const QString& text) override;
    int countDueHoldings() override;
};

// Installs the pages' services for the rest of the run (in place of the shell's placeholders).
void installPageServices();

} // namespace pages
