// SPDX-License-Identifier: AGPL-3.0-or-later
// The editor: the GUI, and the host's timer and file-descriptor watch that run JUCE's message loop
// while it is open.

#include "ClapExtensions.h"
#include "ClapPlugin.h"

#include <cstring>

namespace vellomire::clap
{
// An X11 editor embedded in the host's window, at the user's zoom times the host's scale. The
// host may resize the window to the zooms' sizes: the proportions stay the designed window's.
const clap_plugin_gui_t guiExtension = [] {
    // Starts from a zeroed table so that any callback not assigned below stays null. The lambdas
    // capture nothing, so each converts to the plain function pointer the C struct holds.
    clap_plugin_gui_t table {};
    table.is_api_supported = [] (const clap_plugin_t*, const char* api, bool floating) {
        // Only an embedded X11 window is accepted, and only when JUCE has a display to open it on.
        // A floating request, or a null API name, is refused before strcmp is reached.
        return ! floating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && EditorHost::hasDisplay();
    };
    table.get_preferred_api = [] (const clap_plugin_t*, const char** api, bool* floating) {
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        // The API and floating flag are written out even without a display; the false return is
        // what tells the host not to use them.
        return EditorHost::hasDisplay();
    };
    table.create = [] (const clap_plugin_t* p, const char* api, bool floating) {
        // Plugin::createEditor checks the API and floating flag again and refuses a second editor
        // while one exists.
        return Plugin::from (p).createEditor (api, floating);
    };
    table.destroy = [] (const clap_plugin_t* p) { Plugin::from (p).destroyEditor(); };
    table.set_scale = [] (const clap_plugin_t* p, double scale) {
        auto* editor = Plugin::from (p).editorHost();
        return editor != nullptr && editor->setScale (scale);
    };
    table.get_size = [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
        auto* editor = Plugin::from (p).editorHost();
        // Without an editor, width and height are left as the host passed them, and the false
        // return tells the host they carry nothing.
        if (editor != nullptr)
            editor->getSize (*width, *height);
        return editor != nullptr;
    };
    // Resizing is offered whenever an editor exists; which sizes are actually taken is settled by
    // the hints, adjust_size and set_size.
    table.can_resize = [] (const clap_plugin_t* p) { return Plugin::from (p).editorHost() != nullptr; };
    table.get_resize_hints = [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        auto* editor = Plugin::from (p).editorHost();
        if (editor != nullptr && hints != nullptr)
            editor->getResizeHints (*hints);
        // A null hints pointer is reported as a failure rather than filled.
        return editor != nullptr && hints != nullptr;
    };
    table.adjust_size = [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
        auto* editor = Plugin::from (p).editorHost();
        if (editor != nullptr)
            editor->adjustSize (*width, *height);
        return editor != nullptr;
    };
    table.set_size = [] (const clap_plugin_t* p, std::uint32_t width, std::uint32_t height) {
        auto* editor = Plugin::from (p).editorHost();
        // resizeTo refuses any size that is not one of the zooms' sizes; on false the window keeps
        // its size.
        return editor != nullptr && editor->resizeTo (width, height);
    };
    table.set_parent = [] (const clap_plugin_t* p, const clap_window_t* window) {
        auto* editor = Plugin::from (p).editorHost();
        // The window must name X11, the only API create accepts, before its x11 handle is read.
        return editor != nullptr && window != nullptr && window->api != nullptr
               && std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0 && editor->setParent (window->x11);
    };
    // Floating windows are never created here, so there is no transient parent to take.
    table.set_transient = [] (const clap_plugin_t*, const clap_window_t*) { return false; };
    table.suggest_title = [] (const clap_plugin_t*, const char*) {};
    // Returns false without an editor; otherwise EditorHost::setVisible has already shown or
    // hidden the window on the display when this returns.
    table.show = [] (const clap_plugin_t* p) { return Plugin::from (p).setEditorVisible (true); };
    table.hide = [] (const clap_plugin_t* p) { return Plugin::from (p).setEditorVisible (false); };
    return table;
}();

const clap_plugin_timer_support_t timerSupportExtension = [] {
    clap_plugin_timer_support_t table {};
    table.on_timer = [] (const clap_plugin_t* p, clap_id timer) {
        // A timer that fires while no editor exists finds a null editorHost and does nothing.
        if (auto* editor = Plugin::from (p).editorHost())
            editor->onTimer (timer);
    };
    return table;
}();

const clap_plugin_posix_fd_support_t posixFdSupportExtension = [] {
    clap_plugin_posix_fd_support_t table {};
    // The readiness flags are not looked at: any callback for a watched descriptor hands that
    // descriptor to the editor.
    table.on_fd = [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        if (auto* editor = Plugin::from (p).editorHost())
            editor->onFd (fd);
    };
    return table;
}();
} // namespace vellomire::clap
