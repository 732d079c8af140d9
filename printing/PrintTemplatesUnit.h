#pragma once
#include "store/RecordClasses.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// Page margins in whole millimetres as texts; empty means the default.
struct TPrintMargins
{
    QString left;
    QString right;
    QString top;
    QString bottom;
    bool operator==(const TPrintMargins&) const = default;
};

// A print template as stored in its record (class 69).
struct TTemplateDsRec
{
    int64_t id = 0;
    QString name;
    uint8_t dsKind = 0;
    int32_t transType = 0;
    QString useWordText;
    QString wordFileName;
    QString html;
    // Change stamp of the HTML text while edited; not stored.
    int64_t changeStamp = 0;
    TPrintMargins margins;
};

// A template as resolved for one print; status as OutputQuittungUnit::resolveTemplate sets it.
struct TTemplateSolutionRec
{
    TTemplateDsRec ds;
    bool useWord = false;
    int32_t status = 0;
    QString wordFile;
    QString html;
};

namespace PrintTemplatesUnit {

constexpr int TemplateRecordClass = RecordClass::PrintTemplate;

void setDefaultMargins(TPrintMargins& margins);
// '' below 0, "100" from 100 up, else the number.
QString marginToText(int32_t millimetres);
void setMargins(TPrintMargins& margins, int32_t top, int32_t right, int32_t bottom, int32_t left);
bool sameMargins(const TPrintMargins& a, const TPrintMargins& b);
// Margins, id, name, Word text and file and change stamp; the HTML text is not compared.
bool sameTemplate(const TTemplateDsRec& a, const TTemplateDsRec& b);

// The active template records of a record class and transfer mode, in store order.
void filterTemplates(uint8_t dsKind, int32_t transType, QList<int64_t>& ids);
// Names and ids of the matching templates; with none one line (language text 214) with id 0.
void fillTemplateList(uint8_t dsKind, int32_t transType, QStringList& names, QList<int64_t>& ids);
void loadTemplateRec(TTemplateDsRec& rec);
// A stored margin that is not a number or negative counts as absent; one above 100 as 100.
void loadMargins(TPrintMargins& margins, int64_t id);
void saveMargins(const TPrintMargins& margins, int64_t id);
// Creates the record when its id is 0; False when write access, the record or its lock is refused.
bool saveTemplateRec(TTemplateDsRec& rec);
void clearTemplate(TTemplateSolutionRec& solution, uint8_t dsKind, int32_t transType);
void prepareSolution(TTemplateSolutionRec& solution);
void loadSolution(TTemplateSolutionRec& solution, int64_t id);
inline TTemplateDsRec& templateRecSelf(TTemplateDsRec& rec)
{
    return rec;
}

} // namespace PrintTemplatesUnit
