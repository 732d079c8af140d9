/*
 * Walks the document's flat element list once to build a box tree, then runs the layout requests
 * and drawing passes over the body box. The calls build on each other: adapter and document first,
 * then transferHtmlToDOM, calcLayout, placeElements, paginate and paintPages. m_ready and m_body
 * gate the later steps, so after a failed build they draw nothing. One budget, lent to the
 * adapter, the requests and the draw orders, carries the time limit and the progress callback
 * through all the work.
 */
#include "printing/renderer/HtmlRenderingUnit.h"

#include <vector>

namespace {

// A different object frees an owned predecessor; the owned flag follows owns in any case.
template <typename T> void hold(T*& current, std::unique_ptr<T>& owned, T* next, bool owns)
{
    // Setting the same pointer again must not free it, so the old object goes only when the new
    // one differs.
    if (next != current) {
        owned.reset();
        current = next;
    }
    // Release hands the object back to the caller undeleted. The comparison in the last branch
    // matters because reset with the pointer already held would delete the object still in use.
    if (!owns)
        (void)owned.release();
    else if (owned.get() != next)
        owned.reset(next);
}

} // namespace

THtmlRenderer::~THtmlRenderer()
{
    // The boxes point into the document's elements, so they go first.
    m_root.reset();
    // The budget is a member of the renderer, so an adapter that lives on must not keep its
    // address. An adapter that is not owned must therefore still exist at this point.
    if (m_adapter)
        m_adapter->budget = nullptr;
}

void THtmlRenderer::setOutputAdapter(TOutputAdapter* adapter, bool owns)
{
    hold(m_adapter, m_ownedAdapter, adapter, owns);
    if (m_adapter)
        m_adapter->budget = &m_budget;
}

// The clock starts with this call, not with the layout, so set the limit just before the work
// begins.
void THtmlRenderer::setTimeLimit(std::chrono::milliseconds limit)
{
    m_budget.expired = false;
    m_budget.deadline = limit.count() > 0 ? QDeadlineTimer(limit) : QDeadlineTimer(QDeadlineTimer::Forever);
}

void THtmlRenderer::setProgress(std::function<bool(int done, int all)> progress)
{
    m_progress = std::move(progress);
    // The lambda reads the page counters when it is called, so it reports 0 of 0 until paintPages
    // has set m_pages.
    m_budget.keepGoing = m_progress ? std::function<bool()>([this] { return m_progress(m_pagesDone, m_pages); })
                                    : std::function<bool()>();
}

void THtmlRenderer::setHtml(THtml* document, bool owns)
{
    // The old boxes go before the style pool and the document, because they point into both.
    m_root.reset();
    m_blockStyles.clear();
    m_body = nullptr;
    m_ready = false;
    hold(m_document, m_ownedDocument, document, owns);
    // The error list belongs to the parsed element list and is null without one, so parse the
    // document before handing it over here.
    m_errors = m_document ? m_document->errorList() : nullptr;
}

// The element's role decides first, then its kind, then its tag. A start tag of a block makes its
// new box the container, a block's end tag goes back to the enclosing box, and the rest leaves the
// container as it was. A nullptr ends the loop in transferHtmlToDOM.
TBlockElement* THtmlRenderer::addBoxFor(TXmlElement* e, TBlockElement* container)
{
    switch (e->role) {
    case tSomeBlockEnd: {
        TXmlElement* start = e->startPartner;
        if (!start) {
            TErrorList::addError(m_errors, rStartTagMissing,
                                 QString::fromUtf8(e->name) + QStringLiteral(": tSomeBlockEnd ohne StartElem"));
            return nullptr;
        }
        if (!start->parent) {
            TErrorList::addError(m_errors, rStructureErr,
                                 QString::fromUtf8(e->name) +
                                     QStringLiteral(": tSomeBlockEnd ohne StartElem.ParentBlock"));
            return nullptr;
        }
        // In <div><p>x</p>y</div> the end tag of p finds its start tag, whose parent is the div,
        // so y lands in the div's box.
        if (start->parent->box && start->parent->box->kind() == TBoxKind::block)
            return static_cast<TBlockElement*>(start->parent->box);
        return container;
    }
    case tTableCell:
    case tSomeBlock:
    case tOpenBlock: {
        auto block = std::make_unique<TBlockElement>(container, e);
        TBlockElement* added = block.get();
        e->box = added;
        container->addBox(std::move(block));
        // An empty block such as a lone hr gets its box, but what follows stays beside it, just as
        // setParentLinks leaves it unopened.
        return e->kind == tStartTag ? added : container;
    }
    default:
        break;
    }
    if (e->kind == tText) {
        // Text directly in a table or a row, such as the line breaks between cells, makes no
        // words.
        const THtmlTag where = container->tag();
        if (where != THtmlTag::table && where != THtmlTag::tr)
            DOMUnit::splitTextIntoWords(container, e);
        return container;
    }
    std::unique_ptr<TDrawElementBasis> box;
    switch (e->tag) {
    case THtmlTag::br:
        box = std::make_unique<TBR>(container, e);
        break;
    case THtmlTag::span:
    case THtmlTag::b:
    case THtmlTag::i:
    case THtmlTag::u:
    case THtmlTag::font:
        // The text the sheets put after the content stands before the end tag's switch back, in the element's
        // style.
        if (e->kind == tEndTag && e->startPartner && m_document)
            DOMUnit::addGeneratedWords(container, e->startPartner,
                                       m_document->generatedContent(e->startPartner, "after"));
        box = std::make_unique<TSpan>(container, e);
        break;
    case THtmlTag::img:
        box = std::make_unique<TImg>(container, e);
        break;
    default:
        box = std::make_unique<TOther>(container, e);
    }
    // Asked before the move below, which leaves box empty. The "before" words are added after the
    // start tag's box, so they stand in the element's style.
    const bool opensSpan = box->kind() == TBoxKind::span && e->kind == tStartTag;
    e->box = box.get();
    container->addBox(std::move(box));
    if (opensSpan && m_document)
        DOMUnit::addGeneratedWords(container, e, m_document->generatedContent(e, "before"));
    return container;
}

TStandardResult THtmlRenderer::transferHtmlToDOM()
{
    m_ready = false;
    m_root.reset();
    m_blockStyles.clear();
    m_body = nullptr;
    if (!m_document || !m_document->elementList())
        return rObjectNIL;
    TXmlList* list = m_document->elementList();
    // An empty list is no error, but m_ready stays false and calcLayout answers false.
    if (list->count() == 0)
        return rOk;
    int32_t first = 0;
    while (first < list->count() && list->at(first)->tag != THtmlTag::html)
        ++first;
    if (first == list->count())
        return rHtmlTagMissing;
    TXmlElement* html = list->at(first);
    if (!html->endPartner)
        return rEndTagMissing;
    // The elements outlast the tree, so their pointers to boxes of an earlier build are cleared
    // before addBoxFor reads a parent's box.
    for (int32_t i = 0; i < list->count(); ++i)
        list->at(i)->box = nullptr;

    m_root = std::make_unique<TBlockElement>(nullptr, nullptr);
    TStandardResult result = rOk;
    TBlockElement* container = m_root.get();
    // Starts with the html element itself, which becomes the first box in the root, and stops
    // before its end tag; what stands outside html gets no box.
    for (int32_t i = first; i < html->endPartner->index() && container; ++i) {
        TXmlElement* e = list->at(i);
        const bool bodyStart = e->tag == THtmlTag::body && e->kind == tStartTag;
        if (bodyStart && m_body) {
            result = rForbiddenTag;
            break;
        }
        container = addBoxFor(e, container);
        if (container && container->depth() > MaxNestingDepth) {
            TErrorList::addError(
                m_errors, rStructureErr,
                QStringLiteral("Blocks nested deeper than %1 levels, line %2").arg(MaxNestingDepth).arg(e->lineNumber));
            result = rStructureErr;
            break;
        }
        if (bodyStart) {
            if (!e->box || e->box->kind() != TBoxKind::block) {
                TErrorList::addError(m_errors, rInternalErr,
                                     QStringLiteral("not (xe.DrawElement is TBlockElement)") + QChar(13) +
                                         QString::fromUtf8(e->name));
                result = rInternalErr;
                break;
            }
            m_body = static_cast<TBlockElement*>(e->box);
        }
    }
    // A document without a body also ends up ready, with m_body null, which is why the later steps
    // test both.
    m_ready = result == rOk;
    return result;
}

bool THtmlRenderer::calcLayout()
{
    if (!m_body || !m_adapter || !m_root || !m_ready)
        return false;
    if (m_adapter->clientWidth <= 0) {
        TErrorList::addError(m_errors, rInternalErr, QStringLiteral("STOP: Root.CalculatedClientWidth == 0"));
        return false;
    }
    // Each request walks the whole body and builds on the one before: content widths, then block
    // widths, then the lines wrapped to them. The result is true even if the time ran out on the
    // way; timedOut() tells.
    for (TRequestKind kind : {calcMinMaxWidth, setBlockWidth, createWrappedLines}) {
        TRequest request(kind, m_adapter, m_document, m_errors);
        request.budget = &m_budget;
        request.blockStyles = &m_blockStyles;
        m_body->execRequest(request);
    }
    return true;
}

void THtmlRenderer::drawBody(TDrawOrderRec& order)
{
    m_body->draw(order, m_adapter->margins[sideLeft], m_adapter->margins[sideTop]);
}

void THtmlRenderer::placeElements()
{
    if (!m_body || !m_adapter || !m_ready)
        return;
    TDrawOrderRec order;
    order.adapter = m_adapter;
    order.errors = m_errors;
    order.budget = &m_budget;
    order.pass = 0;
    drawBody(order);
}

void THtmlRenderer::paginate()
{
    if (m_adapter)
        m_adapter->paginate(m_ready ? m_body : nullptr);
}

void THtmlRenderer::paintPages()
{
    if (!m_body || !m_adapter || !m_ready)
        return;
    TDrawOrderRec order;
    order.adapter = m_adapter;
    order.errors = m_errors;
    order.budget = &m_budget;
    order.pass = 2;
    std::vector<std::vector<TPaintItem>> pagePaints;
    order.pagePaints = &pagePaints;
    drawBody(order);
    // The walk above only gathers the items by page. The list is detached before they are painted
    // with this same order.
    order.pagePaints = nullptr;
    const auto paintPage = [&](int page) {
        order.currentPage = page;
        // The list may be shorter than the page count; a page beyond its end has no items and
        // stays blank.
        if (static_cast<size_t>(page) < pagePaints.size())
            for (const TPaintItem& item : pagePaints[static_cast<size_t>(page)])
                item.paint(order);
    };
    const int n = m_adapter->pageCount;
    if (n == 0) {
        if (m_adapter->selectPage(0, true))
            paintPage(0);
        return;
    }
    m_pages = n;
    // selectPage counts from 0, the gathered items from 1: with three pages, selectPage(0) goes
    // with pagePaints[1] and selectPage(2) with pagePaints[3]. Entry 0 is painted only when there
    // are no numbered pages.
    for (int i = 0; i < n && !m_budget.exceeded(); ++i) {
        if (!m_adapter->selectPage(i, true))
            break;
        paintPage(i + 1);
        m_pagesDone = i + 1;
        // A refusal marks the budget expired as well as stopped, so it ends the work as a passed
        // deadline does, while stopped() still tells the two apart.
        if (m_progress && !m_progress(m_pagesDone, m_pages))
            m_budget.expired = m_budget.stopped = true;
    }
}
