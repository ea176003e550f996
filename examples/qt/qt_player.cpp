// A Qt 6 host of the player: a list of WAV files, the waveform view as a
// child of a native widget, play, pause and stop buttons, and the player's
// notifications read from Qt's own xcb connection.
//
//   qt_player [FILE.wav...] [--play FILE.wav [--screenshot OUT.png]]
//
// --play plays the file at once and quits when it has ended, after saving
// the view's window as a picture when --screenshot names one.
#include <samplescope/CWavePlay.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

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

// The player posts its notifications to X11 windows as client messages of
// the atom SAMPLESCOPE_MESSAGE: the message, then wParam and lParam in two
// 32-bit halves each.
class ScopeEvents : public QAbstractNativeEventFilter {
public:
    using Handler = std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)>;
    ScopeEvents(xcb_atom_t atom, Handler handler) : m_atom(atom), m_handler(std::move(handler)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->type != m_atom)
            return false;
        const uint32_t* w = client->data.data32;
        m_handler(w[0], uint64_t(w[2]) << 32 | w[1], int64_t(uint64_t(w[4]) << 32 | w[3]));
        return true;
    }

private:
    xcb_atom_t m_atom;
    Handler m_handler;
};

xcb_atom_t ScopeAtom()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return XCB_ATOM_NONE;
    xcb_connection_t* connection = x11->connection();
    const char name[] = "SAMPLESCOPE_MESSAGE";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

class PlayerWindow : public QWidget {
public:
    explicit PlayerWindow(const QStringList& files)
    {
        setWindowTitle("samplescope - Qt");
        m_files = new QListWidget;
        m_files->addItems(files);
        // The view is an X11 child window of this widget, so the widget
        // needs an X11 window of its own.
        m_scope = new QWidget;
        m_scope->setAttribute(Qt::WA_NativeWindow);
        m_scope->setFixedSize(kViewWidth, kViewHeight);
        auto* open = new QPushButton("Open...");
        auto* play = new QPushButton("Play");
        auto* pause = new QPushButton("Pause");
        auto* stop = new QPushButton("Stop");
        connect(open, &QPushButton::clicked, this, [this] {
            m_files->addItems(QFileDialog::getOpenFileNames(this, "WAV files", {}, "WAV files (*.wav)"));
        });
        connect(play, &QPushButton::clicked, this, [this] { PlaySelected(); });
        connect(pause, &QPushButton::clicked, this, [this] { m_player.Pause(); });
        connect(stop, &QPushButton::clicked, this, [this] { m_player.Stop(); });
        auto* buttons = new QHBoxLayout;
        for (QPushButton* button : {open, play, pause, stop})
            buttons->addWidget(button);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_files);
        layout->addWidget(m_scope);
        layout->addLayout(buttons);
    }

    // After show(): both X11 windows exist now.
    void StartPlayer()
    {
        samplescopeSetMainWindow(winId());
        const platform::Rect view{0, 0, kViewWidth, kViewHeight};
        m_player.Init(m_scope->winId(), &view, 4096, platform::WAVE_MAPPER);
    }

    void PlayAndQuit(const QString& path, const QString& screenshot)
    {
        m_quitAtEnd = true;
        m_screenshot = screenshot;
        m_files->addItem(path);
        m_files->setCurrentRow(m_files->count() - 1);
        const int errors = g_errors;
        PlaySelected();
        if (g_errors != errors)
            QApplication::exit(1);
    }

    // On the GUI thread, from the event filter.
    void OnPlayer(uint32_t message, uint64_t wParam, int64_t lParam)
    {
        if (message == SAMPLESCOPE_WM_WAVEPLAY_PROGRESS && lParam > 0) {
            setWindowTitle(QString("samplescope - Qt - block %1 of %2").arg(wParam).arg(lParam));
            return;
        }
        // The end of the pass reaches the main window; the parent of the
        // view hears of the device's close.
        if (message != SAMPLESCOPE_WM_WAVEPLAY_CLOSE || m_player.IsPlaying() || !m_quitAtEnd)
            return;
        std::printf("end of play\n");
        std::fflush(stdout);
        m_quitAtEnd = false;
        if (!m_screenshot.isEmpty())
            m_scope->screen()->grabWindow(m_scope->winId()).save(m_screenshot, "PNG");
        m_player.Stop();
        QApplication::quit();
    }

private:
    void PlaySelected()
    {
        if (QListWidgetItem* item = m_files->currentItem())
            m_player.Play(item->text().toStdString());
    }

    CWavePlay m_player;
    QListWidget* m_files = nullptr;
    QWidget* m_scope = nullptr;
    bool m_quitAtEnd = false;
    QString m_screenshot;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    samplescopeSetMessageSink(PrintMessage, nullptr);
    QStringList files, args = app.arguments().mid(1);
    QString play, screenshot;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--play" && i + 1 < args.size())
            play = args[++i];
        else if (args[i] == "--screenshot" && i + 1 < args.size())
            screenshot = args[++i];
        else
            files << args[i];
    }
    const xcb_atom_t atom = ScopeAtom();
    if (atom == XCB_ATOM_NONE) {
        std::fprintf(stderr, "qt_player needs Qt's xcb platform\n");
        return 1;
    }
    PlayerWindow window(files);
    ScopeEvents events(atom, [&window](uint32_t message, uint64_t wParam, int64_t lParam) {
        window.OnPlayer(message, wParam, lParam);
    });
    app.installNativeEventFilter(&events);
    window.show();
    window.StartPlayer();
    if (!play.isEmpty())
        // Once the window has appeared: its first exposure shows the view's
        // background alone.
        QTimer::singleShot(300, &window, [&] { window.PlayAndQuit(play, screenshot); });
    return app.exec();
}
