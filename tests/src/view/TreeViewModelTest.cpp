/*
 * Builds trees of named nodes, flattens them through TreeViewModel to JSON, and checks order,
 * sharing, threads, interruption, failure and lifetime. A test fills a map from parent name to
 * child names; a scripted renderer reads that map when a node is expanded, and makes the children
 * through the same model, so equal names meet in one node. Flattening may expand nodes on several
 * threads, so the map and the hook called after a child is listed are set before it starts, and
 * the record of expansions is kept under a mutex.
 */
#include "view/model/TreeViewModel.h"

#include "TreeOutline.h"
#include "common/SmallStack.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "graph/Graph.h"
#include "support/Messages.h"
#include "view/model/Flattening.h"
#include "view/model/TreeNode.h"

#include <gmock/gmock.h>

#include <latch>
#include <set>
#include <thread>

namespace alm::test {

namespace {

using namespace artifactservice::view;
using testing::ElementsAre;

class Scripted : public IHierarchyRenderer {
public:
    explicit Scripted(std::function<NodeHandles()> script) : script_(std::move(script)) {}
    NodeHandles createChildren(TreeViewModel&) const override { return script_(); }

private:
    std::function<NodeHandles()> script_;
};

/// A model whose nodes are named, and shared by name.
class TreeModel : public testing::Test {
protected:
    TreeModel() { model->setRootNode(renderer("root"), hierarchy("root")); }

    static std::unique_ptr<INodeRenderer> renderer(const std::string& name) {
        return std::make_unique<BasicNodeRenderer>("bucket", fl::i18n::to_ustring(name));
    }

    // The script looks its name up when it runs, not when it is made, so a test can fill the map
    // after the constructor has set the root. A name without an entry is a leaf.
    std::unique_ptr<IHierarchyRenderer> hierarchy(const std::string& name) {
        return std::make_unique<Scripted>([this, name] {
            {
                // The lock ends before any child is made. Held longer, it would block the test in
                // which two expansions wait for each other inside afterListing.
                const std::lock_guard lock(mutex);
                expanded.insert(name);
                threads.insert(std::this_thread::get_id());
            }
            NodeHandles handles;
            if (children.contains(name)) {
                for (const auto& child : children.at(name)) {
                    handles.push_back(node(child));
                    // The child's handle is already in the list here, so a hook that waits or
                    // throws does so while the handle is held.
                    afterListing(name, child);
                }
            }
            return handles;
        });
    }

    MutableTreeNode node(const std::string& name) {
        // The id depends on the name alone, so a second request for "shared" finds the living node
        // with created false, and its renderers are left as they are.
        auto [handle, created] = model->getOrCreateNode(nameBasedUuid(nilUuid, name));
        if (created) {
            handle.setNodeRenderer(renderer(name));
            handle.setHierarchyRenderer(hierarchy(name));
        }
        // A structured binding is not moved from implicitly on return, hence the explicit move.
        return std::move(handle);
    }

    // Without an id the model starts from its root. The text "null" parses to a JSON null, which
    // tests compare with nullptr.
    nlohmann::json flatten(std::launch policy, auto... id) {
        return nlohmann::json::parse(model->transformToTree(policy, id...));
    }

    static std::vector<std::string> labels(const nlohmann::json& tree) {
        std::vector<std::string> labels;
        for (const auto& object : tree)
            labels.push_back(object.at("Label"));
        return labels;
    }

    std::shared_ptr<TreeViewModel> model = TreeViewModel::create(std::make_shared<gdb::Graph>());
    std::map<std::string, std::vector<std::string>> children;
    std::function<void(const std::string& parent, const std::string& child)> afterListing =
        [](auto&, auto&) {};

    std::mutex mutex;
    // A multiset, so that a node expanded twice shows up as a repeated name.
    std::multiset<std::string> expanded;
    std::set<std::thread::id> threads;
};

TEST_F(TreeModel, FlattensBatchByBatchOnTheCallingThread) {
    children = {{"root", {"a", "b", "c"}}, {"a", {"a1", "a2"}}, {"b", {"b1"}}, {"c", {"c1"}}};

    // Neither depth first nor breadth first: "a1" comes before "b", yet "c" comes before "b1".
    EXPECT_THAT(labels(flatten(std::launch::deferred)),
                ElementsAre("root", "a", "a1", "a2", "b", "c", "b1", "c1"));
    EXPECT_THAT(threads, ElementsAre(std::this_thread::get_id()));
}

TEST_F(TreeModel, TheHostsInterruptEndsAFlatteningBetweenBatchesOnEveryThread) {
    using utils::MainLoop;
    children = {{"root", {"a", "b"}}, {"a", {"a1"}}, {"b", {"b1"}}, {"a1", {"deep"}}};
    for (const auto policy : {std::launch::deferred, std::launch::async}) {
        // As a Ctrl-C would, while "a" is expanded. Another thread may list "b" after it, and
        // leaves the interrupt as it is.
        afterListing = [](auto& parent, auto&) {
            if (parent == "a")
                MainLoop::setInterrupted(true);
        };
        EXPECT_THROW(flatten(policy), Exception<artifact_service::TreeCanceled>);
        MainLoop::setInterrupted(false);
        EXPECT_FALSE(expanded.contains("a1"));

        afterListing = [](auto&, auto&) {};
        // The same model is flattened again, so a cancelled run must leave it able to finish.
        EXPECT_EQ(outline(flatten(policy)), "\na\n  a1\n    deep\nb\n  b1\n");
        // Expanded nodes keep their children, so the next policy needs a new model, and an empty
        // record for the check on "a1".
        model = TreeViewModel::create(std::make_shared<gdb::Graph>());
        model->setRootNode(renderer("root"), hierarchy("root"));
        expanded.clear();
    }
}

TEST_F(TreeModel, ASharedNodeIsExpandedOnceAndShownUnderEachParent) {
    children = {{"root", {"a", "b"}}, {"a", {"shared"}}, {"b", {"shared"}}, {"shared", {"leaf"}}};

    const auto first = flatten(std::launch::deferred);
    const auto second = flatten(std::launch::deferred);

    EXPECT_EQ(outline(first), "\na\n  shared\n    leaf\nb\n  shared\n    leaf\n");
    EXPECT_EQ(outline(second), outline(first));
    // Ids in the output belong to one appearance in one flattening, not to the node. That also
    // lets linkTree demand unique ids though "shared" appears twice.
    EXPECT_NE(second[0]["_Id"], first[0]["_Id"]);
    EXPECT_THAT(expanded, ElementsAre("a", "b", "leaf", "root", "shared"));
    EXPECT_THROW(node("shared").addChild(node("a")), std::logic_error);
}

TEST_F(TreeModel, FlattensFromAnyNodeWhileItLives) {
    children = {{"a", {"b"}}};
    auto a = node("a").getNode();
    const auto id = a->getId();

    EXPECT_THAT(labels(flatten(std::launch::deferred, id)), ElementsAre("a", "b"));
    a.reset();
    // The model does not keep the node alive: once its last holder lets go, the id leads nowhere.
    EXPECT_EQ(flatten(std::launch::deferred, id), nullptr);
    EXPECT_EQ(flatten(std::launch::deferred, randomUuid()), nullptr);
    EXPECT_EQ(TreeViewModel::create(nullptr)->transformToTree(std::launch::deferred), "null");
}

TEST_F(TreeModel, ANodeWithoutRenderersIsItsLinksAndTheChildrenItWasGiven) {
    std::shared_ptr<TreeNode> bare;
    {
        auto handle = model->createNode();
        handle.addChild(node("a"));
        bare = handle.getNode();
    }

    const auto tree = flatten(std::launch::deferred, bare->getId());

    ASSERT_EQ(tree.size(), 2u);
    // The id is not known beforehand, so it is compared with itself; the line checks that there
    // are no other keys.
    EXPECT_EQ(tree[0], (nlohmann::json{{"Parent", nullptr}, {"_Id", tree[0].at("_Id")}}));
    EXPECT_EQ(tree[1].at("Label"), "a");
    EXPECT_EQ(tree[1].at("Parent"), tree[0].at("_Id"));
}

TEST_F(TreeModel, ChildrenThatAreSetReplaceThoseAddedButNotThoseOfTheRenderer) {
    children = {{"b", {"b1"}}, {"rendered", {"r1"}}};
    std::shared_ptr<TreeNode> bare;
    {
        auto handle = model->createNode();
        handle.addChild(node("a"));
        NodeHandles given;
        given.push_back(node("c"));
        given.push_back(node("b"));
        handle.setChildren(given);
        bare = handle.getNode();

        auto rendered = node("rendered");
        rendered.setChildren(given);
        // Added after setChildren, so it follows "c" and "b". Its own given children give way to
        // "r1" from its renderer.
        handle.addChild(rendered);
    }

    EXPECT_EQ(outline(flatten(std::launch::deferred, bare->getId())),
              "\nc\nb\n  b1\nrendered\n  r1\n");
}

TEST_F(TreeModel, ACycleOfNodesGoesWithTheModel) {
    children = {{"root", {"a"}}, {"a", {"b"}}, {"b", {"a"}}};
    afterListing = [this](const std::string& parent, const std::string&) {
        // The name is recorded before the hook runs, so the count is 1 in the first expansion of
        // "b" and 2 in the next, which may finish.
        if (parent == "b" && expanded.count("b") == 1)
            throw std::runtime_error("stop before the flattening goes round");
    };
    EXPECT_THROW(flatten(std::launch::deferred), std::runtime_error);
    const std::weak_ptr b = node("b").getNode();
    // The first listing of "b" threw, so getChildren runs it again and closes the cycle from "a"
    // to "b" and back.
    ASSERT_THAT(b.lock()->getChildren().first, ElementsAre(node("a").getNode()));

    model.reset();

    EXPECT_TRUE(b.expired());
}

TEST_F(TreeModel, ANodeThatIsStillHeldKeepsAllBelowItWhenTheModelGoes) {
    children = {
        {"root", {"held", "dropped"}}, {"held", {"a"}}, {"a", {"leaf"}}, {"dropped", {"leaf"}}};
    // Expands everything while the model exists; a script that ran after the reset would call
    // through an empty pointer.
    flatten(std::launch::deferred);
    const auto held = node("held").getNode();
    const std::weak_ptr dropped = node("dropped").getNode();

    model.reset();

    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(outline(nlohmann::json::parse(flattenTree(std::launch::deferred, *held))),
              "\na\n  leaf\n");
}

TEST_F(TreeModel, TheLastHolderOfADeepChainLetsItGoOnASmallStackThread) {
    constexpr std::size_t length = 10'000;
    const auto depthBelow = [](std::shared_ptr<TreeNode> node) {
        std::size_t depth = 0;
        for (; !node->getChildren().first.empty(); node = node->getChildren().first.front())
            ++depth;
        return depth;
    };
    for (const bool modelGoesFirst : {true, false}) {
        SCOPED_TRACE(modelGoesFirst ? "after the model" : "while the model lives");
        model = TreeViewModel::create(std::make_shared<gdb::Graph>());
        std::shared_ptr<TreeNode> top = model->createNode().getNode();
        const std::weak_ptr<TreeNode> bottom = top;
        std::shared_ptr<TreeNode> middle;
        // Built from the bottom up: the node made at link k has k nodes below it, so middle has
        // 5,000 and the last top 9,999.
        for (std::size_t link = 1; link < length; ++link) {
            auto handle = model->createNode();
            handle.addChild(MutableTreeNode(top));
            top = handle.getNode();
            if (link == length / 2)
                middle = top;
        }
        if (modelGoesFirst)
            model.reset();

        // Frees the 4,999 nodes above middle; the later reset frees the other 5,001. One nested
        // destructor call per node could exhaust the small stack.
        runOnSmallStack([&] { top.reset(); });

        // A node that is still held keeps all below it.
        ASSERT_FALSE(bottom.expired());
        EXPECT_EQ(depthBelow(middle), length / 2);
        runOnSmallStack([&] { middle.reset(); });
        EXPECT_TRUE(bottom.expired());
    }
}

TEST_F(TreeModel, TwoThreadsMayListTheSameChildrenInOppositeOrder) {
    children = {{"root", {"a", "b"}}, {"a", {"x", "y"}}, {"b", {"y", "x"}}, {"x", {"leaf"}}};
    // Each thread holds its first child when it asks for the other's.
    std::latch bothHoldOne(2);
    // "a" waits holding "x" and "b" waits holding "y"; then each asks for the child the other has.
    // The latch opens only if both are being listed at once.
    afterListing = [&](const std::string& parent, const std::string& child) {
        if ((parent == "a" && child == "x") || (parent == "b" && child == "y"))
            bothHoldOne.arrive_and_wait();
    };

    EXPECT_EQ(outline(flatten(std::launch::async)),
              "\na\n  x\n    leaf\n  y\nb\n  y\n  x\n    leaf\n");
    EXPECT_THAT(expanded, ElementsAre("a", "b", "leaf", "root", "x", "y"));
}

TEST_F(TreeModel, AWideTreeTakesFewThreadsAndKeepsItsOrder) {
    for (int branch = 0; branch < 30; ++branch) {
        const auto name = "branch " + std::to_string(branch);
        children["root"].push_back(name);
        // Neighbouring branches share nine leaves: branch 0 has leaves 0 to 9, branch 1 has 1 to
        // 10.
        for (int leaf = 0; leaf < 10; ++leaf)
            children[name].push_back("leaf " + std::to_string(branch + leaf));
    }

    const auto parallel = flatten(std::launch::async);

    EXPECT_THAT(threads.size(), testing::AllOf(testing::Gt(1u), testing::Le(8u)));
    const auto serial = flatten(std::launch::deferred);
    EXPECT_EQ(outline(parallel), outline(serial));
    // The outline groups nodes by parent and would hide a different order between branches; the
    // flat labels show it.
    EXPECT_EQ(labels(parallel), labels(serial));
}

TEST_F(TreeModel, AFailureOnAnotherThreadReachesTheCallerAndCanBeRetried) {
    children = {{"root", {"a", "b"}}, {"b", {"c"}}};
    afterListing = [](const std::string& parent, const std::string&) {
        if (parent == "b")
            throw std::runtime_error("broken");
    };
    EXPECT_THROW(flatten(std::launch::async), std::runtime_error);

    afterListing = [](auto&, auto&) {};
    // The failed listing of "b" is not kept as an empty one: the retry lists it again and finds
    // "c".
    EXPECT_EQ(outline(flatten(std::launch::async)), "\na\nb\n  c\n");
}

} // namespace

} // namespace alm::test
