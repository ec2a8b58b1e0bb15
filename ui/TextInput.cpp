/*
 * Keeps keyboard focus off an editor and its children and gives the keyboard back to the host
 * after clicks, focus changes and re-parenting. The constructor sets the focus flags through the
 * component tree and registers the listeners; their callbacks ask keepsKeyboard(), which spares
 * marked text fields and a focused holder, and otherwise call handBack. A key listener on the
 * surrounding top-level component, moved along by followWindow(), brings the editor keys that it
 * would not receive without focus. Text fields must be marked with allow() before the constructor
 * runs, because configure() reads the marks then.
 */
#include "TextInput.h"

#include "platform/Platform.h"

namespace rezazu
{
const juce::Identifier VizeziTextInput::textEntryProperty{"rezazuTextEntry"};
const juce::Identifier VizeziTextInput::keyboardHoldProperty{"rezazuKeyboardHold"};

void returnVizeziKeyboardToHost(juce::Component& component)
{
    juce::Component* onDesktop = &component;
    while (onDesktop != nullptr && !onDesktop->isOnDesktop())
        onDesktop = onDesktop->getParentComponent();
    if (onDesktop == nullptr)
        return;

    juce::ComponentPeer* peer = nullptr;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* candidate = juce::ComponentPeer::getPeer(i); &candidate->getComponent() == onDesktop)
            peer = candidate;
    if (peer == nullptr)
        return;

    // Focus is dropped only when it lies in this window. That change can come back through
    // globalFocusChanged() and hand back a second time; with nothing focused here any more, the
    // second pass has no focus to give away and the exchange ends.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused == onDesktop || onDesktop->isParentOf(focused))
        onDesktop->giveAwayKeyboardFocus();

    platform::handKeyboardToHostView(*peer);
}

VizeziTextInput::VizeziTextInput(juce::Component& ownerToGuard, HandBack handBackToUse)
    : owner(ownerToGuard)
    , handBack(std::move(handBackToUse))
{
    platform::guardWindowTreeQuestions();
    configure(owner);
    owner.addMouseListener(this, true);
    owner.addComponentListener(this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    followWindow();
}

VizeziTextInput::~VizeziTextInput()
{
    // The window may have been deleted already, which leaves this pointer null. All listeners are
    // removed before the last hand-back, so a focus change it causes cannot reach an object being
    // destroyed. The owner must still exist at this point.
    if (auto* w = window.getComponent())
        w->removeKeyListener(&windowKeys);
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    owner.removeComponentListener(this);
    owner.removeMouseListener(this);
    if (handBack)
        handBack(owner);
}

void VizeziTextInput::configure(juce::Component& component)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
    {
        const bool allowed = isTextEntry(editor);
        editor->setWantsKeyboardFocus(allowed);
        editor->setMouseClickGrabsKeyboardFocus(allowed);
    }
    else
    {
        component.setWantsKeyboardFocus(false);
        component.setMouseClickGrabsKeyboardFocus(false);
    }

    if (auto* slider = dynamic_cast<juce::Slider*>(&component))
        slider->setTextBoxIsEditable(false);

    // Children added later keep their own focus settings until configure() is run on them.
    for (auto* child : component.getChildren())
        configure(*child);
}

bool VizeziTextInput::isTextEntry(juce::Component* component)
{
    // A click can land on a component inside the text editor, so the search goes upwards. The
    // nearest editor decides, even when one further out is marked.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(c))
            return (bool) editor->getProperties().getWithDefault(textEntryProperty, false);
    return false;
}

void VizeziTextInput::allow(juce::TextEditor& editor)
{
    // Sets only the mark; the focus flags change when configure() next visits the editor.
    editor.getProperties().set(textEntryProperty, true);
}

bool VizeziTextInput::holdsKeyboard(juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if ((bool) c->getProperties().getWithDefault(keyboardHoldProperty, false))
            return true;
    return false;
}

bool VizeziTextInput::keepsKeyboard(juce::Component* component)
{
    // A holder keeps the keyboard whatever was clicked beside it.
    return isTextEntry(component) || holdsKeyboard(juce::Component::getCurrentlyFocusedComponent());
}

void VizeziTextInput::handBackUnlessTextEntry(juce::Component* component)
{
    if (!keepsKeyboard(component) && handBack)
        handBack(owner);
}

void VizeziTextInput::mouseDown(const juce::MouseEvent& event)
{
    handBackUnlessTextEntry(event.eventComponent);
}

void VizeziTextInput::mouseUp(const juce::MouseEvent& event)
{
    handBackUnlessTextEntry(event.eventComponent);
}

void VizeziTextInput::globalFocusChanged(juce::Component* focusedComponent)
{
    // Focus that moved to another window is not ours to manage.
    if (focusedComponent != nullptr && focusedComponent != &owner && !owner.isParentOf(focusedComponent))
        return;
    // Null, when nothing has the focus, gets this far too and leads to a hand-back.
    handBackUnlessTextEntry(focusedComponent);
}

// Takes focus from the editor's direct parent too, then hands back unless the focused component
// may keep the keyboard. It is static and works on a copied callback in the delayed call, which
// may run after the VizeziTextInput has gone.
void VizeziTextInput::parentStep(juce::Component& editor, const HandBack& handBack)
{
    if (auto* parent = editor.getParentComponent())
    {
        parent->setWantsKeyboardFocus(false);
        parent->setMouseClickGrabsKeyboardFocus(false);
    }
    if (!keepsKeyboard(juce::Component::getCurrentlyFocusedComponent()) && handBack)
        handBack(editor);
}

void VizeziTextInput::followWindow()
{
    auto* top = owner.getTopLevelComponent();
    // An editor that is itself the top level receives its keys directly, so no window is followed.
    if (top == &owner)
        top = nullptr;
    if (top == window.getComponent())
        return;
    if (auto* previous = window.getComponent())
        previous->removeKeyListener(&windowKeys);
    window = top;
    if (top != nullptr)
        top->addKeyListener(&windowKeys);
}

bool VizeziTextInput::WindowKeys::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // A key whose target is the editor or inside it has been offered to the
    // editor on its way up already; one for a hidden editor is not its own.
    auto* target = juce::Component::getCurrentlyFocusedComponent();
    if (target == &editor || editor.isParentOf(target) || !editor.isShowing())
        return false;
    // The editor's answer is passed on: true ends the key's journey, false lets it continue to the
    // window.
    return editor.keyPressed(key);
}

void VizeziTextInput::componentParentHierarchyChanged(juce::Component&)
{
    followWindow();
    parentStep(owner, handBack);

    // Once more after the host's attachment has settled; nothing when the
    // editor has gone in the meantime.
    juce::MessageManager::callAsync(
        [guarded = juce::Component::SafePointer<juce::Component>(&owner), handBackCopy = handBack]
        {
            if (auto* editor = guarded.getComponent())
                parentStep(*editor, handBackCopy);
        });
}
} // namespace rezazu
