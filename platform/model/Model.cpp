/*
 * Forwards the calls of handles to a shared Store. A transaction keeps the serial that the store's
 * `begin` returned and hands it back once, on commit or rollback. One that is destroyed
 * uncommitted rolls back.
 */
#include "model/Model.h"

#include "model/Store.h"

#include <stdexcept>
#include <utility>

namespace qf::zero {

Model ModelElement::getModel() const {
    return Model(element().store()->shared_from_this());
}

void ModelElement::destroy() const {
    element().store()->destroy(element());
}

void ModelElement::throwGone() {
    throw std::logic_error("The handle is empty, or its element is no longer in the graph.");
}

Transaction::Transaction(std::shared_ptr<Store> store, bool durable)
    : store_(std::move(store)), serial_(store_->begin(durable)) {}

Transaction::~Transaction() {
    rollBack();
}

void Transaction::commit() {
    if (!store_)
        throw std::logic_error("The transaction has already ended.");
    // Lets go of the store before the call, so when the store's `commit` throws, the destructor
    // does not roll back as well.
    std::exchange(store_, nullptr)->commit(serial_);
}

void Transaction::rollBack() {
    // Does nothing after a commit or an earlier rollback.
    if (store_)
        std::exchange(store_, nullptr)->rollBack(serial_);
}

Model Model::create() {
    return Model(std::make_shared<Store>());
}

Transaction Model::beginTransaction(bool durable) const {
    return Transaction(store_, durable);
}

ModelElement Model::findElement(const Uuid& uuid) const {
    return ModelElement(store_->findByUuid(uuid));
}

std::vector<Element*> Model::list(ClassId classId, std::optional<std::string_view> group) const {
    return store_->list(classId, group);
}

} // namespace qf::zero
