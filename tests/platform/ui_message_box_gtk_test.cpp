// The standard message box of the GTK backend on a virtual X display, under the C
// locale: Korean buttons and the icon its type asks for, looked at from a timer that
// runs inside the box's own loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gtk_window.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/saved_env.h"
#include "tests/support/timed_steps.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/support/gtk_on_display.h"

using namespace plat::ui;

namespace {

struct Handler : WindowHandler {};

// MessageBox blocks and hands out no widget, so the dialog is looked up among GTK's toplevels.
// Only a mapped one counts; null means that no box is on the display yet. With several, the last
// in the list wins.
GtkMessageDialog* OpenBox() {
    GtkMessageDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            found = GTK_MESSAGE_DIALOG(l->data);
    }
    // The caller owns the list but not the windows in it, so only the links are freed.
    g_list_free(all);
    return found;
}

GtkWidget* ActionArea(GtkMessageDialog* box) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_dialog_get_action_area(GTK_DIALOG(box));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// The labels of the box's buttons, left to right.
std::vector<std::string> ButtonLabels(GtkMessageDialog* box) {
    std::vector<std::string> labels;
    GtkWidget* area = ActionArea(box);
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* l = children; l; l = l->next) {
        if (GTK_IS_BUTTON(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            labels.push_back(gtk_button_get_label(GTK_BUTTON(l->data)));
    }
    g_list_free(children);
    return labels;
}

// The icon's name when the box shows one, else "".
std::string ShownIcon(GtkMessageDialog* box) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_message_dialog_get_image(box);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!image || !GTK_IS_IMAGE(image) || !gtk_widget_get_mapped(image)) return "";
    // The name belongs to the image and stays null when the image was not set from a named icon;
    // the return copies it.
    const char* name = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
    return name ? name : "";
}

// The fixture's base shares GTK's window name: outside it the name is GTK's.
GtkWindow* AsWindow(GtkMessageDialog* box) { return GTK_WINDOW(box); }

// The box as the display shows it.
bool ShootBox(GtkMessageDialog* box, const std::string& name) {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(box));
    if (!w) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(w, &x, &y);
    // Read from the root window at the dialog's origin, so the picture holds what is really on the
    // display there, not the dialog's own drawing.
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(w), gdk_window_get_height(w));
    if (!shot) return false;
    const int width = gdk_pixbuf_get_width(shot), height = gdk_pixbuf_get_height(shot);
    // A row may be padded, so pixels are found by stride and not by width times channels.
    // Three-channel pictures have no alpha and get 0xFF below.
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = px + y * stride + x * channels;
            rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : (guchar)0xFF});
        }
    g_object_unref(shot);
    return tdtest::WriteRgbaPng(tdtest::OutputPath(name), width, height, rgba);
}

class GtkMessageBoxTest : public ::testing::Test, public tdtest::GtkWindow {
protected:
    void SetUp() override {
        // Whatever the machine's language: the program's buttons stay Korean.
        setenv("LC_ALL", "C", 1);
        setenv("LANGUAGE", "C", 1);
        // GTK and gettext take the language from the environment, so both variables are set before
        // the display is opened.
        ASSERT_TRUE(create(&handler)) << "no display";
        show();
        ASSERT_TRUE(waitFor([&] { return tdtest::ViewableOnDisplay(GTK_WIDGET(ui->GetNativeWindow(wnd))); }));
    }
    Handler handler;
    // Constructed before SetUp runs, so it sees the two variables as they were before the change.
    tdtest::SavedEnv env{"LC_ALL", "LANGUAGE"};
};

}  // namespace

TEST_F(GtkMessageBoxTest, KoreanButtonsAndTheIconOfItsTypeUnderTheCLocale) {
    // Labels stand in display order, and an empty icon means that no picture may be shown. When
    // closed without a button, a yes/no box answers No and a plain OK box answers OK.
    struct Case {
        unsigned type;
        std::vector<std::string> labels;
        const char* icon;
        const char* press;   // the label clicked; null: closed by the window manager
        int answer;
    } cases[] = {
        {kMbYesNo | kMbIconQuestion, {"아니오", "예"}, "dialog-question", "예", kIdYes},
        {kMbYesNo | kMbIconQuestion, {"아니오", "예"}, "dialog-question", nullptr, kIdNo},
        {kMbOkCancel | kMbIconWarning, {"취소", "확인"}, "dialog-warning", "취소", kIdCancel},
        {kMbOk | kMbIconError, {"확인"}, "dialog-error", "확인", kIdOk},
        {kMbOk, {"확인"}, "", nullptr, kIdOk},
    };
    // ShownIcon compares names only, and an image keeps its name even when the theme cannot draw
    // it, so the picture itself is checked here.
    EXPECT_TRUE(gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "dialog-question"))
        << "the icon theme has no question picture";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::vector<std::string> labels;
        std::string icon, title, text;
        bool shot = false;
        // The steps run while MessageBox blocks below, and fill the locals above by reference. The
        // first succeeds once the box is mapped, so the later ones can use OpenBox without a null
        // check.
        std::vector<tdtest::TimedSteps::Step> script = {
            [&] { return OpenBox() != nullptr; },
            tdtest::TimedSteps::Pause(5),   // drawn, as a person would see it
            [&] {
                GtkMessageDialog* box = OpenBox();
                labels = ButtonLabels(box);
                icon = ShownIcon(box);
                title = gtk_window_get_title(AsWindow(box));
                gchar* t = nullptr;
                g_object_get(box, "text", &t, nullptr);
                text = t ? t : "";
                g_free(t);
                if (n == 0) shot = ShootBox(box, "message_box_question.png");
                if (!c.press) {
                    // The window manager's close, as its title bar's X button.
                    GdkEvent* e = gdk_event_new(GDK_DELETE);
                    // gdk_event_free drops a reference to the window, so the event needs one of
                    // its own; without it the dialog would lose a reference it still uses.
                    e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(box))));
                    gtk_main_do_event(e);
                    gdk_event_free(e);
                    return true;
                }
                GList* children = gtk_container_get_children(GTK_CONTAINER(ActionArea(box)));
                for (GList* l = children; l; l = l->next)
                    if (GTK_IS_BUTTON(l->data) && std::string(gtk_button_get_label(GTK_BUTTON(l->data))) == c.press)
                        gtk_button_clicked(GTK_BUTTON(l->data));
                g_list_free(children);
                return true;
            }};
        // Built before MessageBox, which does not return until the box is answered. The last
        // function ends an open box with GTK_RESPONSE_NONE, a response that belongs to no button.
        auto steps = std::make_unique<tdtest::TimedSteps>(ui.get(), std::move(script), [] {
            if (GtkMessageDialog* box = OpenBox()) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NONE);
        });
        EXPECT_EQ(ui->MessageBox(wnd, "톨리베인을 종료하시겠습니까?", "톨리베인", c.type), c.answer);
        // An answer alone could hide a script that stopped early; this shows that the steps ran to
        // their end.
        EXPECT_TRUE(steps->finished());
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(title, "톨리베인");
        EXPECT_EQ(text, "톨리베인을 종료하시겠습니까?");
        if (n == 0) {
            EXPECT_TRUE(shot);
        }
        ++n;
    }
}
