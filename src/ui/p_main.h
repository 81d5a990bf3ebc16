#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <string>

#include "clearness/SliderText.h"
#include "session/Session.h"
#include "ui/Dialogs.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace velmora {

class ImageView;
class TrackSlider;
class Tprogress;
class Tabout;

// The program's one working window: load a video, preview a frame with the
// clearness options, start the conversion.
class Tmain : public QMainWindow {
  Q_OBJECT

 public:
  explicit Tmain(QWidget* parent = nullptr);
  ~Tmain() override;

  // Start-up hands over the dialogs it creates after this window.
  void attachForms(Tprogress* progress, Tabout* about);

  // Handlers, named after their controls and events.
  void FormCreate();
  void btn_loadClick();
  // Returns false when the load was cancelled (Esc, a termination signal):
  // a drop then loads no more files.
  bool loadvideofile(const QString& path);
  // A file named on the command line: loaded as a file chosen in the open dialog.
  void openFromCommandLine(const QString& path);
  void dragAppMessage(const QStringList& paths);
  void FormMouseDown();
  void ImageEnView1MouseDown();
  void HelpContents1Click();
  void About1Click();
  void Exit1Click();
  void sliderChanged(QObject* sender);
  bool RenderPreview(ClientFailure& failure, const std::string& fileName,
                     const std::string& positionText);
  void Button2Click();
  void btn_clearClick();
  void timer_endmsgTimer();

  // For a termination signal: a conversion under way is cancelled and
  // cleaned up as Cancel would; a load or preview under way ends without a
  // message. Work started after it is not affected.
  void terminate();

  // The help page shipped with the program.
  static QString HelpPagePath();
  // Where previews are rendered; claims the file on first use.
  const std::string& previewPath() { return m_session.previewFile().path(); }
  PreviewFile& previewFile() { return m_session.previewFile(); }

  // What the window works on, the conversion's dialog included.
  Session& session() { return m_session; }
  // The loaded file's media information.
  const Tffinfo& mediaInfo() const { return m_session.media(); }
  bool cancelRequested() const { return m_session.cancelRequested(); }
  // Shows the completion message once the progress dialog has gone.
  void conversionSucceeded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The clearness options as the sliders and the sharpen box hold them.
  ClearnessOptions options() const;
  void buildControls();
  void buildClearnessGroup();
  void buildMenu();
  void connectHandlers();
  TrackSlider* addOptionSlider(QLabel*& label, const char* labelName, const char* name,
                               const QString& caption, int top, ClearnessOption option);
  void startMove();
  void showLoadedFile(const QString& path);
  // After a load: what the user is told about the video's colours.
  void showColours(const LoadVerdict& verdict);
  void showHelpWindow(const QUrl& page);
  // The backslash key held over the window: the frame with the start
  // options; let go: the adjusted frame again.
  bool isComparisonKey(QObject* watched, QEvent* event) const;
  // An event for this window or one of its controls (not a dialog's).
  bool isThisWindows(QObject* watched) const;
  void showStartOptions();
  void showAdjusted(CompareKey::Action action);
  void reportFailure(const QString& caption, const ClientFailure& failure);

  Session m_session;
  QImage m_startImage;     // the frame with the start options
  QImage m_adjustedImage;  // what the view showed before the key went down
  Tprogress* m_progress = nullptr;
  Tabout* m_about = nullptr;
  QTextBrowser* m_helpWindow = nullptr;  // the help page, when the desktop cannot show it
  friend class BusyScope;

  QWidget* surface;
  QPushButton* btn_load;
  QLabel* label_loadedfile;
  QLabel* label_colours;  // says when a video is HDR and how it is shown and written
  QLineEdit* edit1;
  QFrame* Panel1;
  ImageView* ImageEnView1;
  TrackSlider* slider;
  QGroupBox* GroupBox1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  TrackSlider* ch_contrast;
  TrackSlider* ch_brightness;
  TrackSlider* ch_saturation;
  TrackSlider* ch_gamma;
  TrackSlider* ch_red;
  TrackSlider* ch_green;
  TrackSlider* ch_blue;
  QCheckBox* ck_sharpen;
  QPushButton* Button2;
  QPushButton* btn_clear;
  FileDialogState OpenDialog1;
  FileDialogState SaveDialog1;
  QTimer* timer_endmsg;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* Open1;
  QAction* LoadAudioFile1;
  QAction* N1;
  QAction* Exit1;
  QMenu* Help1;
  QAction* HelpContents1;
  QAction* N2;
  QAction* N3;
  QAction* About1;
};

// Makes the window busy (cursor first, then disabled) for a scope and idle
// again (cursor restored, then enabled, focus back where it was) on every way
// out.
class BusyScope {
 public:
  BusyScope(Tmain& window, Qt::CursorShape cursor);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Tmain& m_window;
  QPointer<QWidget> m_focus;
};

}  // namespace velmora
