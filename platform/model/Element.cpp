/*
 * Keeps both ends of a reference in step, the referrer's link and the target's list. Setting a
 * target moves the link between lists, and listings walk a list and then order it by key. The last
 * reference released deletes the element.
 */
#include "model/Element.h"

#include <algorithm>
#include <iterator>

namespace qf::zero {

// `previous` is the address of the pointer that leads here, a list head or another link's `next`,
// so `remove` works alike at the front.
void Element::Link::insertInto(Link*& list, Element& element) {
    owner = &element;
    next = list;
    previous = &list;
    if (next)
        next->previous = &next;
    list = this;
}

void Element::Link::remove() {
    if (previous)
        *previous = next;
    if (next)
        next->previous = previous;
    *this = {};
}

void Element::setTarget(std::size_t link, Element* target) {
    auto& held = links_[link];
    if (held.target == target)
        return;
    held.remove();
    if (target) {
        held.insertInto(target->lists_[role(link).list], *this);
        held.target = target;
    }
}

std::vector<Element*> Element::referrers(Role role) const {
    std::vector<Element*> elements;
    forEachReferrer(role, [&](Element& element) { elements.push_back(&element); });
    sortByKey(elements);
    return elements;
}

std::vector<Element*> Element::referrers(Role first, Role second) const {
    const auto firsts = referrers(first);
    const auto seconds = referrers(second);
    std::vector<Element*> elements;
    elements.reserve(firsts.size() + seconds.size());
    // An element that refers in both roles is listed twice: keys 2, 5 and 3, 5 give 2, 3, 5, 5.
    std::ranges::merge(firsts, seconds, std::back_inserter(elements), {}, &Element::key,
                       &Element::key);
    return elements;
}

void Element::sortByKey(std::vector<Element*>& elements) {
    // A list grows at its front, so it is usually just the wrong way round.
    std::ranges::reverse(elements);
    if (!std::ranges::is_sorted(elements, {}, &Element::key))
        std::ranges::sort(elements, {}, &Element::key);
}

void intrusive_ptr_release(Element* element) {
    if (element->references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete element;
}

} // namespace qf::zero
