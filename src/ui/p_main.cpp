/*
 * Builds the program's main window and turns each control, menu action, key and drop into a
 * handler run inside Guarded that hands the real work to the Session. A load runs under a
 * BusyScope, shows the file and its colour notice, then centres the position slider and renders a
 * first preview. Any change to the position slider, an option slider or the sharpen box renders a
 * new preview from every control's current value. Holding backslash swaps in a frame rendered with
 * the start options, and CompareKey decides when the adjusted frame returns. Clear asks the
 * Session to judge the source and the target, then hands the conversion to the progress dialog,
 * whose succeeded signal starts a short timer that shows the completion message.
 */
#include "p_main.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "Version.h"
#include "base/ProgramDir.h"
#include "ui/DesktopFolders.h"
#include "ui/ErrorReport.h"
#include "ui/FormSupport.h"
#include "ui/ImageView.h"
#include "ui/TrackSlider.h"
#include "ui/p_about.h"
#include "ui/p_progress.h"

namespace velmora {

// The focus widget is taken before the window is disabled, because disabling moves the focus away
// and the destructor could no longer find it.
BusyScope::BusyScope(Tmain& window, Qt::CursorShape cursor)
    : m_window(window), m_focus(window.focusWidget()) {
  // The session hears of the work before the window is disabled; the destructor undoes the steps
  // in the reverse order.
  m_window.m_session.workBegins();
  m_window.setCursor(cursor);
  m_window.setEnabled(false);
}

// Runs on every way out of the scope, so an early return or an exception inside a handler still
// leaves the window enabled and idle.
BusyScope::~BusyScope() {
  m_window.unsetCursor();
  m_window.setEnabled(true);
  m_window.m_session.workEnds();
  // Disabling the window took the keyboard focus away; the user's next key
  // belongs to the control they were using.
  if (m_focus != nullptr && m_focus->isEnabled()) m_focus->setFocus(Qt::OtherFocusReason);
}

// The flags leave out a maximise button; together with the fixed size constraint below, the window
// keeps a single size.
Tmain::Tmain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_session(PumpMessages) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("Velmora ") + QLatin1String(kVersion));
  setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.png")));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  // The order matters: the clearness group is parented to the surface built here, and
  // connectHandlers needs every control and action to exist already.
  buildControls();
  buildClearnessGroup();
  buildMenu();
  connectHandlers();
  // The window's size follows the fixed 1016×524 surface plus the menu bar; adjustSize must run
  // before centring so the centring uses the final size.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  CentreOnScreen(*this);
  FormCreate();
}

Tmain::~Tmain() = default;

// Either form may be null; without a progress form the succeeded signal is not connected, and no
// completion message can follow.
void Tmain::attachForms(Tprogress* progressForm, Tabout* aboutForm) {
  m_progress = progressForm;
  m_about = aboutForm;
  if (m_progress != nullptr)
    connect(m_progress, &Tprogress::succeeded, this, &Tmain::conversionSucceeded);
}

void Tmain::buildControls() {
  surface = new QWidget(this);
  surface->setObjectName(QStringLiteral("surface"));
  // Every control below is placed by absolute geometry on this fixed surface, so a new control
  // needs free coordinates rather than a layout.
  surface->setFixedSize(1016, 524);
  surface->setAutoFillBackground(true);
  surface->setBackgroundRole(QPalette::Button);
  setCentralWidget(surface);

  btn_load = new QPushButton(QStringLiteral("Load Video File..."), surface);
  btn_load->setObjectName(QStringLiteral("btn_load"));
  btn_load->setGeometry(10, 7, 159, 35);
  btn_load->setFont(Verdana(8));
  btn_load->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));

  label_loadedfile = new QLabel(surface);
  label_loadedfile->setObjectName(QStringLiteral("label_loadedfile"));
  label_loadedfile->setFont(Verdana(8));
  label_loadedfile->setWordWrap(true);
  label_loadedfile->setTextFormat(Qt::PlainText);
  label_loadedfile->setStyleSheet(QStringLiteral("color: grey"));
  // It starts with a height of zero; showLoadedFile sets its width and height for each loaded
  // path.
  label_loadedfile->setGeometry(177, 9, 830, 0);

  edit1 = new QLineEdit(surface);
  edit1->setObjectName(QStringLiteral("edit1"));
  // One pixel wide and placed on the loaded file's row, so the probe text it holds is never seen.
  edit1->setGeometry(415, 2, 1, 21);
  edit1->setFocusPolicy(Qt::NoFocus);
  // It only holds text; one pixel of frame would cut through the path shown.
  edit1->setFrame(false);
  edit1->setStyleSheet(QStringLiteral("background: transparent; color: transparent"));
  // A one-pixel holder of the probe's output, across the loaded file's name.
  HideFromAssistiveTechnology(*edit1);

  Panel1 = new QFrame(surface);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(6, 52, 657, 463);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);

  ImageEnView1 = new ImageView(Panel1);
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  ImageEnView1->setGeometry(2, 3, 644, 418);
  ImageEnView1->setAccessibleName(QStringLiteral("Preview"));

  slider = new TrackSlider(Panel1);
  slider->setObjectName(QStringLiteral("slider"));
  slider->setGeometry(3, 424, 643, 30);
  slider->setAccessibleName(QStringLiteral("Position"));
  // The lambda reads mediaInfo() each time it is called, so the text follows the duration of
  // whichever file is loaded at that moment.
  slider->setDescription(
      [this](int value) { return FromBytes(PositionSliderText(value, mediaInfo().Duration)); });

  // In the free room between the options and Clear, hidden for SDR video.
  label_colours = new QLabel(surface);
  label_colours->setObjectName(QStringLiteral("label_colours"));
  label_colours->setFont(Verdana(8));
  label_colours->setWordWrap(true);
  label_colours->setTextFormat(Qt::PlainText);
  label_colours->setGeometry(667, 399, 345, 32);
  // It stays hidden until showColours receives a non-empty notice.
  label_colours->hide();

  btn_clear = new QPushButton(QStringLiteral("Clear"), surface);
  btn_clear->setObjectName(QStringLiteral("btn_clear"));
  btn_clear->setGeometry(782, 435, 122, 42);
  btn_clear->setFont(Verdana(8));
  btn_clear->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

  timer_endmsg = new QTimer(this);
  timer_endmsg->setObjectName(QStringLiteral("timer_endmsg"));
  // Only started by conversionSucceeded and stopped in its own handler, so it fires once, after
  // control returns to an event loop.
  timer_endmsg->setInterval(2);
}

// Creates a caption and a slider on one row at the given top, with the label from x 8 to 72 and
// the slider from x 73. The new label is returned through the reference, so the caller's field is
// set.
TrackSlider* Tmain::addOptionSlider(QLabel*& label, const char* labelName, const char* name,
                                    const QString& caption, int top, ClearnessOption option) {
  label = new QLabel(caption, GroupBox1);
  label->setObjectName(QString::fromLatin1(labelName));
  label->setFont(VerdanaPixels(11));
  label->setGeometry(8, top, 64, 26);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* s = new TrackSlider(GroupBox1);
  s->setObjectName(QString::fromLatin1(name));
  s->setGeometry(73, top, 262, 26);
  const OptionRange range = RangeOf(option);
  // Both the current position and the start value come from range.start, so a new slider begins at
  // its start value.
  s->setBounds(range.minimum, range.maximum);
  s->setPosition(range.start);
  s->setStartValue(range.start);
  // The option is captured by value, so each slider describes its own option rather than the last
  // one built.
  s->setDescription([option](int value) { return FromBytes(OptionSliderText(option, value)); });
  label->setBuddy(s);
  return s;
}

void Tmain::buildClearnessGroup() {
  GroupBox1 = new QGroupBox(QStringLiteral("Clearness Options"), surface);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(667, 50, 345, 346);
  GroupBox1->setFont(VerdanaPixels(11, true));

  ch_contrast = addOptionSlider(Label2, "Label2", "ch_contrast", QStringLiteral("Contrast"), 27,
                                ClearnessOption::Contrast);
  ch_brightness = addOptionSlider(Label3, "Label3", "ch_brightness", QStringLiteral("Brightness"),
                                  65, ClearnessOption::Brightness);
  ch_saturation = addOptionSlider(Label4, "Label4", "ch_saturation", QStringLiteral("Saturation"),
                                  97, ClearnessOption::Saturation);
  ch_gamma = addOptionSlider(Label5, "Label5", "ch_gamma", QStringLiteral("Gamma"), 133,
                             ClearnessOption::Gamma);
  ch_red =
      addOptionSlider(Label6, "Label6", "ch_red", QStringLiteral("Red"), 168, ClearnessOption::Red);
  ch_green = addOptionSlider(Label7, "Label7", "ch_green", QStringLiteral("Green"), 204,
                             ClearnessOption::Green);
  ch_blue = addOptionSlider(Label8, "Label8", "ch_blue", QStringLiteral("Blue"), 237,
                            ClearnessOption::Blue);

  ck_sharpen = new QCheckBox(QStringLiteral("Sharpen video"), GroupBox1);
  ck_sharpen->setObjectName(QStringLiteral("ck_sharpen"));
  ck_sharpen->setFont(VerdanaPixels(11));
  ck_sharpen->setGeometry(124, 273, 107, 12);

  Button2 = new QPushButton(QStringLiteral("Default Option"), GroupBox1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setFont(VerdanaPixels(11));
  Button2->setGeometry(129, 303, 95, 31);

  // Tab moves from the sharpen box to Default Option and then through the sliders from top to
  // bottom.
  QWidget::setTabOrder(ck_sharpen, Button2);
  QWidget::setTabOrder(Button2, ch_contrast);
  QWidget::setTabOrder(ch_contrast, ch_brightness);
  QWidget::setTabOrder(ch_brightness, ch_saturation);
  QWidget::setTabOrder(ch_saturation, ch_gamma);
  QWidget::setTabOrder(ch_gamma, ch_red);
  QWidget::setTabOrder(ch_red, ch_green);
  QWidget::setTabOrder(ch_green, ch_blue);
}

void Tmain::buildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  File1 = MainMenu1->addMenu(QStringLiteral(" File "));
  File1->setObjectName(QStringLiteral("File1"));
  Open1 = File1->addAction(QStringLiteral("Load Video File"));
  Open1->setObjectName(QStringLiteral("Open1"));
  // Despite its name, this action is the "Clear Video" menu entry and runs btn_clearClick, the
  // same handler as the Clear button.
  LoadAudioFile1 = File1->addAction(QStringLiteral("Clear Video"));
  LoadAudioFile1->setObjectName(QStringLiteral("LoadAudioFile1"));
  N1 = File1->addSeparator();
  Exit1 = File1->addAction(QStringLiteral("Exit"));
  Exit1->setObjectName(QStringLiteral("Exit1"));

  Help1 = MainMenu1->addMenu(QStringLiteral(" Help "));
  Help1->setObjectName(QStringLiteral("Help1"));
  // Not listed in the menu, but F1 reaches it: the action lives on the window.
  HelpContents1 = new QAction(QStringLiteral("Help Contents "), this);
  HelpContents1->setObjectName(QStringLiteral("HelpContents1"));
  HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
  // The shortcut is scoped to this window, so F1 works wherever the focus is inside it, but not in
  // dialogs.
  HelpContents1->setShortcutContext(Qt::WindowShortcut);
  addAction(HelpContents1);
  N2 = Help1->addSeparator();
  N3 = Help1->addSeparator();
  About1 = Help1->addAction(QStringLiteral("About"));
  About1->setObjectName(QStringLiteral("About1"));
}

void Tmain::connectHandlers() {
  // Wraps a member handler so that it runs inside Guarded, which lets each connect below name only
  // the member.
  auto guarded = [this](void (Tmain::*handler)()) {
    return [this, handler] { Guarded([&] { (this->*handler)(); }); };
  };
  connect(btn_load, &QPushButton::clicked, this, guarded(&Tmain::btn_loadClick));
  connect(Open1, &QAction::triggered, this, guarded(&Tmain::btn_loadClick));
  connect(btn_clear, &QPushButton::clicked, this, guarded(&Tmain::btn_clearClick));
  connect(LoadAudioFile1, &QAction::triggered, this, guarded(&Tmain::btn_clearClick));
  connect(Exit1, &QAction::triggered, this, guarded(&Tmain::Exit1Click));
  connect(HelpContents1, &QAction::triggered, this, guarded(&Tmain::HelpContents1Click));
  connect(About1, &QAction::triggered, this, guarded(&Tmain::About1Click));
  connect(Button2, &QPushButton::clicked, this, guarded(&Tmain::Button2Click));
  connect(timer_endmsg, &QTimer::timeout, this, guarded(&Tmain::timer_endmsgTimer));
  connect(ImageEnView1, &ImageView::pressed, this, guarded(&Tmain::ImageEnView1MouseDown));
  // All eight sliders share one handler; sliderChanged ignores which slider sent the signal and
  // renders from every control's current value.
  for (TrackSlider* s :
       {slider, ch_contrast, ch_brightness, ch_saturation, ch_gamma, ch_red, ch_green, ch_blue}) {
    connect(s, &TrackSlider::changed, this, [this, s] { Guarded([&] { sliderChanged(s); }); });
  }
  // toggled fires for a click and for a change made by the program, never
  // when the state stays as it was.
  connect(ck_sharpen, &QCheckBox::toggled, this,
          [this] { Guarded([&] { sliderChanged(ck_sharpen); }); });
  // A press on the empty surface is taken by eventFilter and starts a system move of the
  // frameless-feeling window.
  surface->installEventFilter(this);
  // Keys reach the window's platform window even while a render disables it.
  QCoreApplication::instance()->installEventFilter(this);
}

// Runs last in the constructor, after every control exists, and ends with the session unloaded.
void Tmain::FormCreate() {
  // The preview is the one target for dropped files; each drop reaches
  // dragAppMessage. An error there ends that drop and is reported.
  ImageEnView1->setAcceptDrops(true);
  connect(ImageEnView1, &ImageView::filesDropped, this,
          [this](const QStringList& paths) { Guarded([&] { dragAppMessage(paths); }); });
  m_session.unload();
}

bool Tmain::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the press, so the surface itself never sees it; every other event
  // below is passed on to QMainWindow.
  if (watched == surface && event->type() == QEvent::MouseButtonPress) {
    Guarded([&] { FormMouseDown(); });
    return true;
  }
  // Esc over the window, which a load keeps disabled: the load is cancelled.
  if (event->type() == QEvent::KeyPress &&
      static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape && isThisWindows(watched))
    m_session.cancelLoad();
  // With an application-wide filter, the key's release is seen even when it is delivered to the
  // platform window of a disabled window.
  if (isComparisonKey(watched, event)) {
    if (event->type() == QEvent::KeyPress) {
      // Only a press that CompareKey answers with FetchStart renders or shows the start frame;
      // other answers change nothing here.
      if (m_session.compareKey().press() == CompareKey::Action::FetchStart)
        Guarded([&] { showStartOptions(); });
    } else {
      showAdjusted(m_session.compareKey().release());
    }
  }
  // The key's release goes to the window that has the focus by then.
  if (watched == this && event->type() == QEvent::WindowDeactivate)
    showAdjusted(m_session.compareKey().focusLost());
  return QMainWindow::eventFilter(watched, event);
}

// Auto-repeat is ignored, so holding the key down counts as a single press and a single release.
bool Tmain::isComparisonKey(QObject* watched, QEvent* event) const {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Backslash || key->isAutoRepeat()) return false;
  return isThisWindows(watched);
}

// A dialog or the help browser is its own top-level window, so its window() is not this and it
// fails the test.
bool Tmain::isThisWindows(QObject* watched) const {
  // The window's own platform window sees keys even while the window is
  // disabled by a load or a render, so that a key meanwhile is not missed.
  if (watched == windowHandle()) return true;
  const auto* widget = qobject_cast<const QWidget*>(watched);
  return widget != nullptr && widget->window() == this;
}

// Does nothing while work is under way, with no file loaded, or with an empty view. The current
// image is saved first so that a release can restore it.
void Tmain::showStartOptions() {
  if (m_session.working() || mediaInfo().FileName.empty() || ImageEnView1->image().isNull()) return;
  const std::string position = Session::positionText(slider->position());
  const int viewWidth = ImageEnView1->width();
  const double ratio = ImageEnView1->devicePixelRatioF();
  m_adjustedImage = ImageEnView1->image();
  // A start frame already rendered for the same position, view width and pixel ratio is reused
  // from m_startImage; otherwise it is rendered now.
  if (!m_session.startFrameKnown(position, viewWidth, ratio)) {
    BusyScope busy(*this, Qt::WaitCursor);
    QImage rendered;
    const ShowFrame keep = [&rendered](const std::string& path) {
      // The frame is read into a separate ImageView, so the visible view keeps the adjusted frame
      // while the render runs.
      ImageView reader;
      reader.loadFromFile(FromBytes(path));
      rendered = reader.image();
    };
    ClientFailure failure;
    if (!m_session.renderStartFrame(position, viewWidth, ratio, keep, failure)) {
      reportFailure(QStringLiteral("Preview error! "), failure);
      return;
    }
    m_startImage = rendered;
  }
  // The key may have been released while the render pumped events; CompareKey then answers
  // something other than ShowStart and the view is left alone.
  if (m_session.compareKey().startReady() != CompareKey::Action::ShowStart) return;
  ImageEnView1->setImage(m_startImage);
}

void Tmain::reportFailure(const QString& caption, const ClientFailure& failure) {
  // Work cancelled by a termination signal or Esc ends without a word.
  if (m_session.workCancelled()) return;
  // The failure's transcript details are passed to the report as well as its text.
  dialogs().report(this, caption + FromBytes(failure.text()), QString(), MessageIcon::Error,
                   ClientDetails(failure.transcript().details()));
}

void Tmain::showAdjusted(CompareKey::Action action) {
  // Any other answer from CompareKey leaves the view as it is.
  if (action == CompareKey::Action::RestoreAdjusted) ImageEnView1->setImage(m_adjustedImage);
}

// Exit1Click and the title-bar close button both end here, so neither can close the window during
// a client run.
void Tmain::closeEvent(QCloseEvent* event) {
  // A client run is under way inside this window's handlers; it ends first.
  if (m_session.working()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void Tmain::showLoadedFile(const QString& path) {
  // Sized to its text, wrapping only where the window ends.
  constexpr int kRoom = 1016 - 177 - 8;
  label_loadedfile->setText(path);
  // For example, a path 300 pixels wide gives a width of 304 and one line; a path 2000 pixels wide
  // is held to 831 and wraps, and heightForWidth adds the extra lines.
  const int width = std::min(kRoom, label_loadedfile->fontMetrics().horizontalAdvance(path) + 4);
  label_loadedfile->resize(width, label_loadedfile->heightForWidth(width));
}

void Tmain::startMove() {
  // windowHandle() is null until the window has a platform window, and then no move starts.
  if (QWindow* handle = windowHandle()) handle->startSystemMove();
}

void Tmain::FormMouseDown() {
  startMove();
}

void Tmain::ImageEnView1MouseDown() {
  startMove();
}

QString Tmain::HelpPagePath() {
  // The page is found relative to the program's directory; HelpContents1Click turns the result
  // into an absolute path before building the URL.
  return FromBytes(ProgramDir()) + QStringLiteral("/../share/velmora/help/index.html");
}

void Tmain::HelpContents1Click() {
  const QUrl page = QUrl::fromLocalFile(QFileInfo(HelpPagePath()).absoluteFilePath());
  // The answer may come after this window has gone.
  dialogs().openUrl(page, [window = QPointer<Tmain>(this), page](bool opened) {
    // The built-in browser is used only when the desktop could not open the page and the window
    // still exists.
    if (!opened && window != nullptr) Guarded([&] { window->showHelpWindow(page); });
  });
}

void Tmain::showHelpWindow(const QUrl& page) {
  // Created once and parented to this window; later requests load the new page into the same
  // browser and bring it to the front.
  if (m_helpWindow == nullptr) {
    m_helpWindow = new QTextBrowser(this);
    m_helpWindow->setWindowFlag(Qt::Window);
    m_helpWindow->setObjectName(QStringLiteral("HelpWindow"));
    m_helpWindow->setWindowTitle(QStringLiteral("Velmora help"));
    m_helpWindow->setOpenExternalLinks(true);
    m_helpWindow->resize(760, 640);
  }
  m_helpWindow->setSource(page);
  m_helpWindow->show();
  m_helpWindow->raise();
  m_helpWindow->activateWindow();
}

void Tmain::About1Click() {
  if (m_about != nullptr) m_about->exec();
}

void Tmain::Exit1Click() {
  close();
}

void Tmain::btn_loadClick() {
  // The previous name is cleared so the dialog does not preselect it; filter and folder come from
  // the session each time.
  OpenDialog1.fileName.clear();
  const DialogSetup setup = m_session.openDialog(DesktopVideosFolder);
  OpenDialog1.filter = FromBytes(setup.filter);
  OpenDialog1.folder = FromBytes(setup.folder);
  if (!dialogs().openFile(this, OpenDialog1)) return;
  // The session is told of the choice before the load, in the same order as openFromCommandLine.
  m_session.chosenToOpen(ToBytes(OpenDialog1.fileName));
  loadvideofile(OpenDialog1.fileName);
}

void Tmain::openFromCommandLine(const QString& path) {
  m_session.chosenToOpen(ToBytes(path));
  loadvideofile(path);
}

// Returns false only for a cancelled load; NotAFile, Failed, NameLost and an unaccepted type all
// return true, so a drop goes on to the next file.
bool Tmain::loadvideofile(const QString& path) {
  LoadVerdict verdict;
  {
    BusyScope busy(*this, Qt::BusyCursor);
    verdict = m_session.load(ToBytes(path));
    switch (verdict.kind) {
      // Nothing is shown inside the busy scope; the message for this case comes after the block,
      // once the window is enabled again.
      case LoadVerdict::Kind::NameLost:
        break;  // said once the window is idle again
      case LoadVerdict::Kind::NotAFile:
        dialogs().message(this, QStringLiteral("File load error! ") + FromBytes(verdict.refusal),
                          QString(), MessageIcon::Error);
        return true;
      case LoadVerdict::Kind::Cancelled:
      case LoadVerdict::Kind::Failed:
      case LoadVerdict::Kind::Loaded:
        // A copy for show only: the one-pixel box need not lay out megabytes.
        edit1->setText(FromBytes(m_session.probeOutput().substr(0, 65536)));
        break;
    }
    if (verdict.kind == LoadVerdict::Kind::Cancelled) return false;
    if (verdict.kind == LoadVerdict::Kind::Failed) {
      reportFailure(QStringLiteral("File load error! "), verdict.failure);
      return true;
    }
    if (verdict.kind == LoadVerdict::Kind::Loaded) {
      showLoadedFile(path);
      showColours(verdict);
    }
  }
  // The path is shown exactly as Qt gave it, because the session could not use its bytes.
  if (verdict.kind == LoadVerdict::Kind::NameLost) {
    dialogs().message(this,
                      QStringLiteral("File load error! The file's name is not valid UTF-8 text, so "
                                     "it cannot be opened: ") +
                          path,
                      QString(), MessageIcon::Error);
    return true;
  }
  // The file stays loaded, but the slider is not set and no preview is rendered.
  if (!verdict.typeAccepted) return true;
  slider->setMax(verdict.positionMaximum());
  // The middle of the range the slider holds: it keeps its range when it
  // refuses a maximum of 0.
  slider->setPosition(slider->maximum() / 2);
  // Runs after the load's BusyScope has ended, because sliderChanged opens its own scope, and a
  // nested scope's destructor would re-enable the window while the outer one still held it.
  sliderChanged(this);
  return true;
}

void Tmain::showColours(const LoadVerdict& verdict) {
  const QString notice = FromBytes(verdict.colourNotice);
  label_colours->setText(notice);
  // Red when the colours will look washed out: no tone mapping.
  label_colours->setStyleSheet(verdict.toneMapped ? QString() : QStringLiteral("color: #b00000"));
  // An empty notice hides the label, so SDR video shows nothing in that space.
  label_colours->setVisible(!notice.isEmpty());
}

void Tmain::dragAppMessage(const QStringList& paths) {
  // Paths that fail the type test are skipped without a message; the rest load in drop order, so
  // the last one loaded is the one shown.
  for (const QString& path : paths) {
    if (!Session::passesTypeTest(ToBytes(path))) continue;
    // An error ends this drop's handling; the caller reports it. So does a
    // cancel: the user stopped the drop.
    if (!loadvideofile(path)) return;
  }
}

ClearnessOptions Tmain::options() const {
  // A snapshot of the controls at the time of the call, used for both previews and the conversion.
  ClearnessOptions o;
  o.contrast = ch_contrast->position();
  o.brightness = ch_brightness->position();
  o.saturation = ch_saturation->position();
  o.gamma = ch_gamma->position();
  o.red = ch_red->position();
  o.green = ch_green->position();
  o.blue = ch_blue->position();
  o.sharpen = ck_sharpen->isChecked();
  return o;
}

void Tmain::sliderChanged(QObject*) {
  // Without a loaded file a change does nothing, so moving a slider before the first load is
  // harmless.
  if (mediaInfo().FileName.empty()) return;
  BusyScope busy(*this, Qt::WaitCursor);
  const std::string position = Session::positionText(slider->position());
  ClientFailure failure;
  // A failed render is reported, unless it was cancelled by a termination signal or Esc.
  if (!RenderPreview(failure, mediaInfo().FileName, position))
    reportFailure(QStringLiteral("Preview error! "), failure);
}

bool Tmain::RenderPreview(ClientFailure& failure, const std::string& fileName,
                          const std::string& positionText) {
  // The request is sized from the view's width and device pixel ratio, so the rendered frame
  // matches the view's physical pixels.
  PreviewRequest request = m_session.previewRequest(positionText, ImageEnView1->width(),
                                                    ImageEnView1->devicePixelRatioF(), options());
  // The given file name replaces whatever name the session put in the request.
  request.fileName = fileName;
  const ShowFrame show = [this](const std::string& path) {
    ImageEnView1->loadFromFile(FromBytes(path));
  };
  return m_session.renderPreview(request, show, failure);
}

void Tmain::Button2Click() {
  // A default-constructed ClearnessOptions supplies the values the sliders return to.
  const ClearnessOptions start;
  ch_contrast->setPosition(start.contrast);
  ch_brightness->setPosition(start.brightness);
  ch_saturation->setPosition(start.saturation);
  ch_gamma->setPosition(start.gamma);
  ch_red->setPosition(start.red);
  ch_green->setPosition(start.green);
  ch_blue->setPosition(start.blue);
  ck_sharpen->setChecked(false);  // renders once more when it was checked
  // A final render with all the defaults, also when no control changed.
  sliderChanged(Button2);
}

void Tmain::btn_clearClick() {
  // A reference into the session's media information, used only in the Missing message.
  const std::string& source = mediaInfo().FileName;
  switch (m_session.judgeSource()) {
    case SourceVerdict::NotLoaded:
      dialogs().message(this, QStringLiteral("Please load file at first!"), QStringLiteral("Error"),
                        MessageIcon::Error);
      return;
    case SourceVerdict::Missing:
      dialogs().message(this,
                        QStringLiteral("Can not locate the source file: ") + FromBytes(source),
                        QStringLiteral("Error"), MessageIcon::Error);
      return;
    case SourceVerdict::Ready:
      break;
  }
  SaveDialog1.filter.clear();
  SaveDialog1.fileName.clear();
  // The previous output is forgotten before saveDialog builds the dialog's setup.
  m_session.forgetOutput();
  const DialogSetup setup = m_session.saveDialog();
  SaveDialog1.filter = FromBytes(setup.filter);
  SaveDialog1.defaultExt = FromBytes(setup.defaultExt);
  SaveDialog1.filterIndex = 0;
  SaveDialog1.folder = FromBytes(setup.folder);
  if (!dialogs().saveFile(this, SaveDialog1)) return;

  // Each verdict other than Replaces and New ends the click with a message; Replaces goes on only
  // once the user confirms.
  switch (m_session.chooseOutput(ToBytes(SaveDialog1.fileName))) {
    case TargetVerdict::NameLost:
      dialogs().message(
          this,
          QStringLiteral("The target file name is not valid UTF-8 text: ") + SaveDialog1.fileName,
          QStringLiteral("Error"), MessageIcon::Error);
      return;
    case TargetVerdict::SameAsSource:
      dialogs().message(this, QStringLiteral("The target file name is as same as source file"),
                        QStringLiteral("Error"), MessageIcon::Error);
      return;
    case TargetVerdict::Replaces:
      if (!dialogs().confirm(this,
                             SaveDialog1.fileName +
                                 QStringLiteral(" already exists.\rDo you want to replace it?")))
        return;
      break;
    case TargetVerdict::New:
      break;
  }

  // openConversion must come before exec, because the progress dialog's showEvent starts a run
  // only when the session holds a conversion that has not begun.
  m_progress->clearProgress();
  m_session.openConversion(options());
  m_progress->exec();
}

// Closing the progress form goes through its closeEvent, which requests a cancel when the
// conversion is running.
void Tmain::terminate() {
  m_session.terminate();
  if (m_progress != nullptr) m_progress->close();
}

// Emitted from inside the progress dialog's run; the timer moves the message out of that handler,
// to a time after the dialog has closed.
void Tmain::conversionSucceeded() {
  timer_endmsg->start();
}

void Tmain::timer_endmsgTimer() {
  // Stopped first, so the message is shown once for each success.
  timer_endmsg->stop();
  dialogs().message(this, QStringLiteral("The process completed successfully!"), QString(),
                    MessageIcon::Warning);
}

}  // namespace velmora
