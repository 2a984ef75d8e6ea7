// The application library is filled by the application shell.
namespace korvo_app_placeholder {
int unused = 0;
}
