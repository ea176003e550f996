// A GTK 3 host of the player: a list of WAV files, the waveform view as a
// child of a native drawing area, play, pause and stop buttons, and the
// player's notifications read by a GDK filter.
//
//   gtk_player [FILE.wav...] [--play FILE.wav [--screenshot OUT.png]]
//
// --play plays the file at once and quits when it has ended, after saving
// the view's window as a picture when --screenshot names one.
#include <samplescope/CWavePlay.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kViewWidth = 600;
constexpr int kViewHeight = 200;

// The player reports every failure here before the call that failed
// returns; the sink may also run on the player's audio thread.
static std::atomic<int> g_errors{0};

static void PrintMessage(void*, const char* caption, const char* text, unsigned int boxType)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (boxType == 0x10)
        g_errors += 1;
}

struct Host {
    CWavePlay player;
    GtkWidget* window = nullptr;
    GtkWidget* scope = nullptr;
    GtkListStore* files = nullptr;
    GtkWidget* list = nullptr;
    Atom atom = None;
    bool quitAtEnd = false;
    std::string screenshot;
    int status = 0;
};

void OnPlayer(Host& host, uint32_t message, uint64_t wParam, int64_t lParam);

// The player posts its notifications to X11 windows as client messages of
// the atom SAMPLESCOPE_MESSAGE. The end of a pass goes to the main window,
// the device's close to the view's parent: one filter for every window of
// the application (a null GdkWindow) sees both. Xlib hands the 32-bit words
// over as longs.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    auto* x = static_cast<XEvent*>(native);
    if (x->type != ClientMessage || x->xclient.message_type != host->atom)
        return GDK_FILTER_CONTINUE;
    const long* w = x->xclient.data.l;
    OnPlayer(*host, static_cast<uint32_t>(w[0]), uint64_t(uint32_t(w[2])) << 32 | uint32_t(w[1]),
             int64_t(uint64_t(uint32_t(w[4])) << 32 | uint32_t(w[3])));
    return GDK_FILTER_REMOVE;
}

void SaveView(Host& host)
{
    GdkWindow* view = gtk_widget_get_window(host.scope);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(view, 0, 0, kViewWidth, kViewHeight);
    if (!shot || !gdk_pixbuf_save(shot, host.screenshot.c_str(), "png", nullptr, nullptr))
        host.status = 1;
    if (shot)
        g_object_unref(shot);
}

void OnPlayer(Host& host, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (message == SAMPLESCOPE_WM_WAVEPLAY_PROGRESS && lParam > 0) {
        const std::string title = "samplescope - GTK - block " + std::to_string(wParam) + " of " +
                                  std::to_string(lParam);
        gtk_window_set_title(GTK_WINDOW(host.window), title.c_str());
        return;
    }
    if (message != SAMPLESCOPE_WM_WAVEPLAY_CLOSE || host.player.IsPlaying() || !host.quitAtEnd)
        return;
    std::printf("end of play\n");
    std::fflush(stdout);
    host.quitAtEnd = false;
    if (!host.screenshot.empty())
        SaveView(host);
    host.player.Stop();
    gtk_widget_destroy(host.window);
}

std::string SelectedFile(Host& host)
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(host.list));
    if (!gtk_tree_selection_get_selected(selection, &model, &row))
        return {};
    gchar* path = nullptr;
    gtk_tree_model_get(model, &row, 0, &path, -1);
    std::string text = path ? path : "";
    g_free(path);
    return text;
}

GtkTreeIter AddFile(Host& host, const char* path)
{
    GtkTreeIter row;
    gtk_list_store_append(host.files, &row);
    gtk_list_store_set(host.files, &row, 0, path, -1);
    return row;
}

void OnOpen(GtkButton*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    GtkWidget* dialog = gtk_file_chooser_dialog_new("WAV files", GTK_WINDOW(host->window), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        AddFile(*host, path);
        g_free(path);
    }
    gtk_widget_destroy(dialog);
}

void OnPlay(GtkButton*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    const std::string path = SelectedFile(*host);
    if (!path.empty())
        host->player.Play(path);
}

void OnPause(GtkButton*, gpointer data) { static_cast<Host*>(data)->player.Pause(); }
void OnStop(GtkButton*, gpointer data) { static_cast<Host*>(data)->player.Stop(); }

GtkWidget* Button(const char* label, GCallback handler, Host& host)
{
    GtkWidget* button = gtk_button_new_with_label(label);
    g_signal_connect(button, "clicked", handler, &host);
    return button;
}

void BuildWindow(Host& host)
{
    host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(host.window), "samplescope - GTK");
    g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    host.files = gtk_list_store_new(1, G_TYPE_STRING);
    host.list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(host.files));
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(host.list),
        gtk_tree_view_column_new_with_attributes("File", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    host.scope = gtk_drawing_area_new();
    gtk_widget_set_size_request(host.scope, kViewWidth, kViewHeight);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(buttons), Button("Open...", G_CALLBACK(OnOpen), host), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), Button("Play", G_CALLBACK(OnPlay), host), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), Button("Pause", G_CALLBACK(OnPause), host), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), Button("Stop", G_CALLBACK(OnStop), host), TRUE, TRUE, 0);
    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(layout), host.list, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(layout), host.scope, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(host.window), layout);
}

// After the window is shown: the drawing area gets an X11 window of its own
// (GTK 3 draws child widgets into their toplevel's window otherwise), and
// becomes the view's parent.
bool StartPlayer(Host& host)
{
    GdkWindow* scope = gtk_widget_get_window(host.scope);
    if (!GDK_IS_X11_WINDOW(scope) || !gdk_window_ensure_native(scope))
        return false;
    Display* display = GDK_WINDOW_XDISPLAY(scope);
    host.atom = XInternAtom(display, "SAMPLESCOPE_MESSAGE", False);
    gdk_window_add_filter(nullptr, OnXEvent, &host);
    samplescopeSetMainWindow(GDK_WINDOW_XID(gtk_widget_get_window(host.window)));
    const platform::Rect view{0, 0, kViewWidth, kViewHeight};
    host.player.Init(GDK_WINDOW_XID(scope), &view, 4096, platform::WAVE_MAPPER);
    return true;
}

gboolean PlayAndQuit(gpointer data)
{
    auto* host = static_cast<Host*>(data);
    const std::string path = SelectedFile(*host);
    host->quitAtEnd = true;
    const int errors = g_errors;
    host->player.Play(path);
    if (g_errors != errors) {
        host->status = 1;
        gtk_widget_destroy(host->window);
    }
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv)
{
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    samplescopeSetMessageSink(PrintMessage, nullptr);
    Host host;
    BuildWindow(host);
    const char* play = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--play" && i + 1 < argc)
            play = argv[++i];
        else if (arg == "--screenshot" && i + 1 < argc)
            host.screenshot = argv[++i];
        else
            AddFile(host, argv[i]);
    }
    gtk_widget_show_all(host.window);
    if (!StartPlayer(host)) {
        std::fprintf(stderr, "gtk_player needs GDK's X11 backend\n");
        return 1;
    }
    if (play) {
        GtkTreeIter row = AddFile(host, play);
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(host.list)), &row);
        // Once the window has appeared: its first exposure shows the view's
        // background alone.
        g_timeout_add(300, PlayAndQuit, &host);
    }
    gtk_main();
    return host.status;
}
