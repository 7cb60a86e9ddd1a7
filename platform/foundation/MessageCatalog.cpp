/*
 * Turns a message id into English text by looking it up in constant tables built into the program.
 * get_message first renders the id's arguments as strings, then findMessage picks the table that
 * belongs to the id's component and the row that has its key. The row's text gets the arguments in
 * place of its numbered placeholders, and an id without a row is spelled out instead of failing.
 * Nothing is kept between calls. The tables are tied to the id types of Messages.h only by equal
 * strings, which are compared at run time.
 */
#include "foundation/MessageCatalog.h"

#include "foundation/Placeholders.h"
#include "foundation/Text.h"

namespace fl::i18n {

namespace {

using resource_core::BaseMsgID;

// One row of a table. Both views point into string literals, which last as long as the program, so
// a row owns nothing and can be handed out by address.
struct Message {
    // Compared exactly, letter case included, with the key of the id, so it must be spelled like
    // the key argument of the id's type. A key renamed on one side only still compiles, but its id
    // then reads as the bare fallback text.
    std::string_view key;
    // Placeholders count from 0 and may stand in whatever order the sentence needs, or more than
    // once: ExternalTraceabilityWarning names {1} before {0}, and BrokenLink uses {1} twice.
    std::string_view text;
};

// Each table is in the order of its keys.

constexpr Message artifactServiceMessages[] = {
    {"AnalysisNotStored", "It was canceled, or its result could not be stored. Try again."},
    {"BaselineNotAnalyzed",
     "The task's baseline was not saved, because the analysis of '{0}' did not finish. {1}"},
    {"CannotResolveSymbol",
     "'{0}' refers to '{1}', but no file of that name is on the search path. Add the file's folder "
     "to the project's search path, or correct the reference."},
    {"CyclicArchitecture",
     "The architecture contains a cycle: {0}. Remove one of the references between these models."},
    {"CyclicArchitectureNoRoot",
     "The architecture has no top, because every unit and component is contained in another. "
     "Remove a reference to break the cycle."},
    {"CyclicArtifactDependency",
     "The artifact {0} is both an input and an output of the task. Remove it from one side."},
    {"CyclicTransientDependency",
     "The task '{0}' would depend on its own outputs through other tasks. Check its inputs."},
    {"Design", "Design"},
    {"EmbeddedArtifactExists",
     "An embedded artifact with the address '{0}' already exists. Choose another address."},
    {"Errors", "Errors"},
    {"ExternalTraceabilityWarning",
     "'{1}' refers to '{0}', which is not a file of the project. Add the file to the project, or "
     "correct the reference."},
    {"FileBeingWritten",
     "'{0}' was still being written when the update ended, so its new content has not been taken "
     "in. Update again once it has been written."},
    {"FileChangedWhileRead",
     "The file changed while it was read. Try again once it has been written."},
    {"FileNoExactMatch",
     "'{0}' refers to '{1}', but the file found is '{2}'. Spell the reference exactly like the "
     "file's name; letter case counts."},
    {"FileNotOnPathInPwd",
     "'{1}' refers to '{2}', which is found as '{0}' in the current folder '{3}', but that folder "
     "is not on the search path. Add it to the search path, or change to another folder."},
    {"FileShadowed",
     "'{0}' refers to '{1}', which matches several files on the search path: {2}. Rename the files "
     "or change the search path so that only one matches."},
    {"FolderAccessDenied", "The folder '{0}' cannot be read. Check its permissions."},
    {"FunctionalRequirements", "Functional Requirements"},
    {"InputBaselined",
     "The task's input baseline has already been saved, so its inputs are fixed. Use a new "
     "evidence builder for other inputs."},
    {"InvalidAddressFormat",
     "Addresses must be a list of file addresses, or a list of pairs of a file address and an "
     "element address."},
    {"NoDatabaseLocation",
     "The database of the project '{0}' cannot be located. Check that the folder holds a valid "
     "'alm-project.json'."},
    {"NoServiceForArtifact",
     "No handler service supports the artifact '{0}'. Install a service for its type."},
    {"NoStorageHandler",
     "The changes in the storage at '{0}' cannot be taken in, because no storage handler serves "
     "its type '{1}'. Install a handler for that type."},
    {"NotifyAnalysisStarted", "Analyzing '{0}'"},
    {"NotifyElementResolutionStarted", "Resolving references to the elements of '{0}'"},
    {"NotifyFileResolution", "Resolving references to files"},
    {"NotifyProcessingTrackedFileChanges", "Processing file changes"},
    {"NotifySharedDataUpdate", "Updating units and components"},
    {"OutputBaselined",
     "The task's output baseline has already been saved. Set the outputs again to save a new one."},
    {"ProjectClosed", "The project '{0}' has been closed. Get its artifact service again."},
    {"SaveUnknownArtifact",
     "'{0}' was not saved, because the project has no artifact of type '{1}' there. Check the "
     "address and the type."},
    {"SaveUnsupportedType",
     "'{0}' was not saved, because no handler service supports the type '{1}'. Install a service "
     "for that type."},
    {"SourceOutputArtifact",
     "'{0}' cannot be the output of a task, because it is not a derived artifact. Write outputs "
     "below one of the project's derived folders."},
    {"TaskUniquenessViolation",
     "Evidence for the task '{1}' of type '{0}' already exists. Choose another custom id, or the "
     "uniqueness policy \"replace\", \"increment\" or \"ignore\"."},
    {"TestCases", "Test Cases"},
    {"TestResults", "Test Results"},
    {"TraceUpdateCanceled",
     "The update was canceled, so some artifacts may be out of date. Update again to finish it."},
    {"TreeCanceled",
     "The architecture tree was canceled before it was complete, and nothing of it is given. Ask "
     "for it again."},
    {"Unanalyzed", "Unanalyzed"},
    {"UnresolvableStorage",
     "The storage at '{0}' does not belong to an open project. Open the project first."},
    {"Untraced", "Untraced"},
    {"UpdateNotStored",
     "No task of the project '{0}' can be judged, because an update could not store its work in "
     "the database, and that work is still pending. Update the project first, once the error "
     "that the update gave is mended."},
    {"UpdatePending",
     "No verdict is given, because the graph has not yet taken in every change of what the verdict "
     "reads, so it would judge the files as they were: '{0}' lags, and {1} other places besides. "
     "Update the project first, or let the update that runs end, then ask again."},
};

// The numbers in a text have to fit the argument count that Messages.h gives the id, because no
// compile-time check compares the two. FileNotReadable is declared with 2 arguments, so its text
// may use {0} and {1}; a {2} added here would have no value until the count there became 3 and the
// places that construct the id passed one more.
constexpr Message artifactsMessages[] = {
    {"FileNotExisting", "The artifact '{0}' cannot be read, because '{1}' does not exist."},
    {"FileNotReadable",
     "The file '{0}' cannot be read: {1}. Check its permissions and those of its folders."},
    {"InvalidArtifact", "The artifact does not exist, or is not of the kind that is needed here."},
    {"InvalidStorageAddress",
     "'{0}' is not a valid address for a storage of type '{1}'. Give the absolute path of an "
     "existing folder."},
    {"OutsideStorage",
     "'{0}' cannot be read as an artifact of the storage '{1}', because it lies outside that "
     "folder. Give the address of a file inside it."},
};

// The order of keys disregards letter case: LinkToNoFolder comes after LinkedLog, although a
// comparison by bytes puts 'T' before 'e'. The linear search in findMessage does not depend on the
// order, but a binary search with the plain string comparison would.
constexpr Message databaseMessages[] = {
    {"BrokenLink",
     "'{0}' is a symbolic link to '{1}', which does not exist, so the database cannot be opened "
     "through it. Make '{1}' available again, or delete the link to have a new database made in "
     "its place, without the task evidence that the old one holds."},
    {"CannotOpen",
     "The database '{0}' cannot be opened: {1}. Check the permissions and the free space of its "
     "folder."},
    {"CannotWrite",
     "The database '{0}' cannot be written: {1}. The change was not made. Check the free space of "
     "the disk, then try again."},
    {"Closed",
     "The database '{0}' was closed or opened anew, so this graph can no longer be changed. Ask "
     "the project's service for the current graph."},
    {"Damaged",
     "The database '{0}' is damaged: {1}. Restore it from a backup, or delete it to have it "
     "rebuilt from the project's files; the task evidence is then lost."},
    {"Foreign",
     "'{0}' is not a database of the artifact service. Move it away to have a new one created."},
    {"InUse", "The database '{0}' is in use by another process. Close the project there first."},
    {"LinkedLock",
     "The lock file '{0}' is a symbolic link, and the database is never locked through one. Delete "
     "the link; a new lock file is then made beside the database."},
    {"LinkedLog",
     "The log file '{0}' is a symbolic link, and the database is never opened with one. Delete the "
     "link: every task evidence that was recorded is in the database itself."},
    {"LinkToNoFolder",
     "'{0}' is a symbolic link to '{1}', which is no folder, so the database cannot be kept there. "
     "Let the link lead to a folder, or delete it to have a folder made in its place."},
    {"LogSetAside",
     "The log of the database '{0}', left by a crash, made the database look damaged, so it was "
     "set aside as '{1}' and the database was opened without it. The task evidence that was "
     "recorded is all there, and the next update works out the rest again from the project's "
     "files. Nothing needs to be done; '{1}' may be deleted."},
    {"Moved",
     "The database '{0}' was deleted or moved away while the project was open, so the change was "
     "not kept. Put the database back where it was; or close the project and open it again to "
     "start a new one, without the task evidence that the old one holds."},
    {"Newer",
     "The database '{0}' was written by a newer version of the artifact service. Use that version, "
     "or move the file away to have a new one created."},
    {"Replaced",
     "The database '{0}' was replaced by another file while the project was open, so the change "
     "was not kept: it would have gone to the file that was there before. Close the project and "
     "open it again to go on with the database that is there now."},
    {"Shared",
     "'{0}' has another name, as after a copy made with hard links (`cp -al`), so this project "
     "would share its database with another one, and each would take what the other records for "
     "its own. Close the projects that may use it, then give this one a file of its own: copy the "
     "file to a new name in its folder, and move the copy over it. Open the project again, and do "
     "the same for any other file of the database that is refused so."},
    {"UnknownQuery", "There is no query named '{0}'. Check the spelling; letter case counts."},
};

// Where a text ends in a placeholder followed by a full stop, as with {2} in MalformedDocument,
// the sentence brings its own stop, so the argument should come without one.
constexpr Message handlerServicesMessages[] = {
    {"MalformedDocument", "'{0}' is malformed at {1}: {2}."},
    {"NoOpener", "'{0}' cannot be opened, because the host has no opener. Set one first."},
    {"UnreadableDocument", "'{0}' cannot be read: {1}."},
    {"UnsavedChanges", "'{0}' has unsaved changes. Save or discard them, then update again."},
};

// The one text here takes no arguments, so it has no placeholders, and its id type is declared
// with the default count of 0.
constexpr Message hostStringMessages[] = {
    {"MissingNotSupported", "One of the texts is missing. Give a text, if only an empty one."},
};

constexpr Message projectMessages[] = {
    {"InvalidProjectFile", "The project file '{0}' cannot be used: {1}. Correct the file."},
    {"InvalidServiceArgument", "The service call needs a valid argument '{0}'."},
    {"InvalidServiceCall", "The service has no call named '{0}'."},
    {"InvalidServicePlatform", "There is no project at '{0}'. {1}"},
    {"LinkedProjectFile",
     "The project file '{0}' is a symbolic link, and a project's settings are never read through "
     "one. Put a file of its own in the link's place."},
    {"MainThreadNotResponding",
     "A call that only the main thread may run, such as opening a project, waited {0} seconds for "
     "that thread, which did not take it up. Make the call on the main thread, or let that thread "
     "process events."},
    {"NoMainLoop",
     "A call that only the main thread may run, such as opening a project, was made on another "
     "thread, and the program has no main loop through which that thread could take it up. Make "
     "the call on the main thread; or call alm::utils::MainLoop::attach() on the main thread "
     "first, and let that thread call alm::utils::MainLoop::processEvents() while the call waits."},
    {"NoProjectFile",
     "The folder holds no file 'alm-project.json'. Give the folder that holds it, or make that "
     "file there to make the folder a project."},
    {"NoSuchFolder", "The folder does not exist. Check the path."},
    {"NotAFolder", "It is no folder. Give the folder that holds the file 'alm-project.json'."},
    {"ProjectFolderGone",
     "The folder '{0}' of the open project has been moved, renamed or deleted, so the project "
     "cannot be updated and nothing in it was changed. Close the project, then open it where its "
     "folder is now."},
    {"ProjectNotOpen", "No project is open there, or it has been closed. Get its service with "
                       "ArtifactService::get(root), which opens it."},
    {"ServiceArgumentsTooDeep",
     "The arguments of the service call nest more than {1} levels deep, at {0}. Give arguments "
     "that nest less deeply."},
};

// Joins a component's name to its table. The span only refers to the table, and it lets tables of
// different lengths stand in one array. Its length is taken from the array, so a row added to a
// table is found without a change here.
struct Component {
    // The whole component string of the ids, including the part before the colon.
    std::string_view name;
    std::span<const Message> messages;
};

// A new table is reached only through a row here; without one, each id of its component gets the
// fallback text. Names must not repeat, since the search stops at the first match and would never
// look into the second table.
constexpr Component components[] = {
    {"ZORBIN:string", hostStringMessages},
    {"alm:artifact_service", artifactServiceMessages},
    {"alm:artifacts", artifactsMessages},
    {"alm:database", databaseMessages},
    {"alm:handler_services", handlerServicesMessages},
    {"alm:project_except", projectMessages},
};

// Returns null when either the component or the key is unknown. Otherwise the pointer leads into a
// constant table, so it stays valid for the whole run and the caller must not free it.
const Message* findMessage(const BaseMsgID& id) {
    const auto component = std::ranges::find(components, id.component, &Component::name);
    // Has to come before the key search, which reads the component's table through this pointer;
    // the end pointer refers to no element.
    if (component == std::end(components))
        return nullptr;
    // Only this component's table is searched, so two components may use the same key for
    // different texts.
    const auto message = std::ranges::find(component->messages, id.key, &Message::key);
    // The end iterator must not be dereferenced, hence the test before the iterator is turned into
    // a plain pointer.
    return message == component->messages.end() ? nullptr : &*message;
}

// Visitor that renders one argument, with an overload for each alternative of BaseMsgID::Argument.
// If that variant gained another number type, such as double, the code would still compile, but
// the value would be converted to the integer overload and lose its fraction.
struct ArgumentText {
    // An argument that was never assigned is the integer 0 and so shows up as "0" in the text.
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(const std::string& text) const { return text; }
    // Brings UTF-16 text to the std::string form of the other two, so that placeholders are filled
    // in one string type and the result is converted once, at the end.
    std::string operator()(const std::u16string& text) const { return to_string(text); }
};

} // namespace

// Does not report an unknown id as an error: the caller gets a readable string either way, and
// cannot tell from the return type which case it was.
std::u16string MessageCatalog::get_message(const BaseMsgID& id) {
    // Filled before the lookup because both outcomes use it. The order is kept, so the element at
    // index 1 is the value for {1}.
    std::vector<std::string> arguments;
    for (const auto& argument : id.arguments)
        arguments.push_back(std::visit(ArgumentText{}, argument));

    // The text is completed first and converted to UTF-16 as a whole, arguments included.
    if (const auto* message = findMessage(id))
        return to_ustring(replace_placeholders(message->text, arguments));

    // Keeps the id recognisable when it has no row. For the component "alm:database", a key "Gone"
    // that the table lacks and the arguments 3 and "a.db", the result is "alm:database:Gone '3'
    // 'a.db'".
    auto text = id.component + ':' + id.key;
    // Each argument follows a space and stands in single quotes, so an empty one is still visible
    // as ''. Quotes inside an argument are not escaped, which makes this text fit for reading but
    // not for parsing. Without arguments nothing is added.
    for (const auto& argument : arguments)
        text += " '" + argument + "'";
    return to_ustring(text);
}

} // namespace fl::i18n
