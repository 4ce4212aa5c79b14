/*
 * Each text is a constexpr string_view over adjacent string literals, which the compiler joins
 * into one, so no help text is put together at run time. Being inline, each constant has a single
 * definition shared by every file that includes the header. The root has three texts, and each of
 * the 15 subcommands has exactly one long about. Every character is ASCII, with accents left out
 * (as in "distribucion"), so each byte is one visible column.
 */
#pragma once

// The program's own help texts: the root's about and after-help, and the long about of the root
// and of every subcommand. Byte for byte as users see them; lines join with a line feed and the
// last line has none.

#include <string_view>

namespace velk::cli {

// Two lines: the program name, then a one-sentence tagline.
inline constexpr std::string_view k_root_about =
    "VELK\n"
    "Tu asistente seguro para operar Linux y PowerShell sin salir de la consola.";

// A single line with no line feed, pointing users to per-subcommand help.
inline constexpr std::string_view k_root_after_help =
    "Usa 'velk <comando> --help' para ver ayuda de cada subcomando.";

// Repeats the name line of the about, then a blank line, before the longer description. The
// environment-variable section lines up its columns with spaces, so renaming a variable means
// padding the others again to keep the descriptions aligned.
inline constexpr std::string_view k_long_about_root =
    "VELK\n"
    "\n"
    "VELK es un asistente Linux-first, PowerShell-aware que vive en la terminal.\n"
    "Permite pedir ayuda en lenguaje natural y recibir comandos, explicaciones\n"
    "y configuraciones seguras, contextualizadas para tu distribucion Linux,\n"
    "shell o entorno PowerShell.\n"
    "\n"
    "VELK nunca ejecuta comandos automaticamente. Solo sugiere y explica.\n"
    "\n"
    "EJEMPLOS:\n"
    "velk ask \"como veo los puertos abiertos\"\n"
    "velk explain \"chmod 777 /var/www\"\n"
    "velk powershell \"listar servicios detenidos\"\n"
    "velk explain-log /var/log/syslog --lines 30\n"
    "velk doctor\n"
    "velk config set provider ollama\n"
    "velk init bash\n"
    "\n"
    "VARIABLES DE ENTORNO:\n"
    "VELK_API_ENDPOINT      URL de la API (default: http://127.0.0.1:8080)\n"
    "VELK_TIMEOUT           Timeout del CLI en segundos (default: 30)\n"
    "VELK_PROVIDER_TIMEOUT  Timeout del provider en segundos (default: 30)";

// The examples show both output modes the Ask record carries, --raw and -o with a file name,
// besides the plain question.
inline constexpr std::string_view k_long_about_ask =
    "Pregunta algo en lenguaje natural.\n"
    "\n"
    "VELK detecta tu entorno (OS, shell, distro) y responde con\n"
    "comandos del dialecto correcto.\n"
    "\n"
    "Ejemplos:\n"
    "velk ask \"como veo los puertos abiertos\"\n"
    "velk ask --raw \"script para backup de /home\"\n"
    "velk ask -o backup.sh \"genera script de backup\"";

// Mirrors the ask text in shape and uses the same --raw and -o flags, matching the identical
// fields of the Cmd record.
inline constexpr std::string_view k_long_about_cmd =
    "Pide un comando especifico para una tarea.\n"
    "\n"
    "Similar a 'ask' pero optimizado para obtener el comando directo.\n"
    "\n"
    "Ejemplos:\n"
    "velk cmd \"listar procesos por memoria\"\n"
    "velk cmd --raw \"ver espacio en disco\"\n"
    "velk cmd -o restart.sh \"script para reiniciar nginx\"";

// Takes one positional command string. Each example quotes the whole command so that it reaches
// the program as a single argument.
inline constexpr std::string_view k_long_about_explain =
    "Explica un comando en detalle.\n"
    "\n"
    "Muestra que hace, riesgo, si requiere sudo/admin, y alternativas.\n"
    "La clasificacion de riesgo local se muestra inmediatamente.\n"
    "\n"
    "Ejemplos:\n"
    "velk explain \"chmod 777 /var/www\"\n"
    "velk explain \"rm -rf /tmp/*\"\n"
    "velk explain \"iptables -F\"";

// The '-' it describes is also the default file of the ExplainLog record, so running explain-log
// with no file reads standard input. The --lines example overrides that record's default of 50.
inline constexpr std::string_view k_long_about_explain_log =
    "Analiza un archivo de log con IA.\n"
    "\n"
    "Redacta secretos automaticamente antes de enviar.\n"
    "Usa '-' para leer desde stdin (pipe).\n"
    "\n"
    "Ejemplos:\n"
    "velk explain-log /var/log/syslog\n"
    "velk explain-log /var/log/nginx/error.log --lines 100\n"
    "tail -50 /var/log/syslog | velk explain-log -\n"
    "journalctl -u nginx --no-pager | velk explain-log -";

// Every example is a plain quoted request; no flags are shown because the Powershell record
// carries only the message.
inline constexpr std::string_view k_long_about_powershell =
    "Fuerza respuesta en dialecto PowerShell.\n"
    "\n"
    "Util cuando estas en Linux/WSL pero necesitas un comando\n"
    "para Windows/PowerShell.\n"
    "\n"
    "Ejemplos:\n"
    "velk powershell \"listar servicios detenidos\"\n"
    "velk powershell \"ver procesos por memoria\"\n"
    "velk powershell \"configurar firewall\"";

// A single example with no arguments, matching the Doctor record, which has no fields.
inline constexpr std::string_view k_long_about_doctor =
    "Muestra informacion completa del entorno detectado.\n"
    "\n"
    "Incluye: OS, distro, kernel, shell, package manager,\n"
    "systemd, docker, git, provider activo, safe mode.\n"
    "\n"
    "Ejemplo:\n"
    "velk doctor";

// The example comments after '#' are aligned by spaces, which are part of the text as users see
// it.
inline constexpr std::string_view k_long_about_edit =
    "Abre un archivo en tu editor, y al guardar procesa los marcadores VELK.\n"
    "\n"
    "Un solo comando. Sin segunda terminal. Sin watcher separado.\n"
    "Escribe un marcador en el archivo, guarda y sal. VELK hace el resto.\n"
    "\n"
    "Usa $EDITOR o detecta nano/vim/vi automaticamente.\n"
    "\n"
    "Ejemplos:\n"
    "velk edit script.sh             # abre con $EDITOR\n"
    "velk edit main.py --editor vim  # fuerza vim\n"
    "velk edit config.yaml           # abre, escribe # VELK: pregunta, guarda";

// Review takes a file and a prompt as positionals, and the last of its file examples adds -o after
// them.
inline constexpr std::string_view k_long_about_review =
    "Lee un archivo y lo analiza segun tu prompt.\n"
    "\n"
    "Util para revisar configs, scripts, codigo o cualquier archivo\n"
    "con una pregunta especifica. Redacta secretos antes de enviar.\n"
    "\n"
    "Ejemplos:\n"
    "velk review nginx.conf \"hay problemas de seguridad?\"\n"
    "velk review script.sh \"que hace este script?\"\n"
    "velk review docker-compose.yml \"optimiza este compose\" -o optimized.yml\n"
    "velk review /etc/ssh/sshd_config \"esta bien configurado?\"";

// The shortest subcommand text, with one example and no arguments.
inline constexpr std::string_view k_long_about_status =
    "Consulta el estado de la API VELK.\n"
    "\n"
    "Requiere que la API este corriendo.\n"
    "\n"
    "Ejemplo:\n"
    "velk status";

// Shows both forms, with and without --token, since the token is optional in the Login record.
inline constexpr std::string_view k_long_about_login =
    "Guarda un token de autenticacion.\n"
    "\n"
    "El token se almacena en credentials.toml con permisos 600.\n"
    "Sin --token, muestra instrucciones.\n"
    "\n"
    "Ejemplos:\n"
    "velk login --token vlk_tu_token\n"
    "velk login";

// Names three shells, while the completions text below shows four; the two lists are written
// separately.
inline constexpr std::string_view k_long_about_init =
    "Genera o instala integracion inline para tu shell.\n"
    "\n"
    "Permite escribir '# VELK: tu pregunta' y presionar Ctrl+X Ctrl+A\n"
    "para obtener respuesta sin salir del prompt.\n"
    "\n"
    "Shells soportados: bash, zsh, fish\n"
    "\n"
    "Ejemplos:\n"
    "velk init bash          # muestra script\n"
    "velk init bash --apply  # instala en ~/.bashrc\n"
    "velk init zsh --apply   # instala en ~/.zshrc\n"
    "velk init fish          # muestra script para fish";

// Each example redirects the script into a shell's startup or completion file, with powershell as
// the fourth shell.
inline constexpr std::string_view k_long_about_completions =
    "Genera script de autocompletado de comandos.\n"
    "\n"
    "Ejemplos:\n"
    "velk completions bash >> ~/.bashrc\n"
    "velk completions zsh >> ~/.zshrc\n"
    "velk completions fish > ~/.config/fish/completions/velk.fish\n"
    "velk completions powershell >> $PROFILE";

// Lists ten keys for 'set'. They are written by hand, so adding a key means adding a line here,
// padded to the same column.
inline constexpr std::string_view k_long_about_config =
    "Gestiona la configuracion de VELK.\n"
    "\n"
    "Subcomandos:\n"
    "config show    - muestra config actual\n"
    "config path    - muestra ruta del archivo\n"
    "config set     - establece un valor\n"
    "\n"
    "Claves disponibles para 'set':\n"
    "provider              - proveedor activo (ollama, custom, gemini, velk-cloud)\n"
    "safety                - safe mode (true/false)\n"
    "ollama.endpoint       - URL de Ollama\n"
    "ollama.model          - modelo de Ollama\n"
    "custom.endpoint       - URL del endpoint custom\n"
    "custom.model          - modelo custom\n"
    "custom.api_key        - API key del endpoint\n"
    "gemini.endpoint       - URL de Gemini\n"
    "gemini.model          - modelo de Gemini\n"
    "gemini.api_key        - API key de Gemini";

// Names the same four providers as the provider key in the config text.
inline constexpr std::string_view k_long_about_provider =
    "Gestiona los proveedores de IA configurados.\n"
    "\n"
    "Subcomandos:\n"
    "provider list  - lista todos los providers\n"
    "provider test  - prueba conectividad del activo\n"
    "\n"
    "Providers disponibles: ollama, custom, gemini, velk-cloud";

// Lists three marker prefixes, each with the languages that use it, aligned by spaces.
inline constexpr std::string_view k_long_about_watch =
    "Inicia el watcher de archivos para asistencia inline.\n"
    "\n"
    "Monitorea un directorio o archivo y detecta marcadores VELK.\n"
    "Cuando guardas un archivo con '# VELK: pregunta', reemplaza\n"
    "la linea con la respuesta de la IA.\n"
    "\n"
    "Funciona con vi, nano, emacs, code, o cualquier editor.\n"
    "\n"
    "Marcadores soportados:\n"
    "# VELK: pregunta     (bash, python, yaml, ruby)\n"
    "// VELK: pregunta    (rust, go, js, ts, c, java)\n"
    "-- VELK: pregunta    (sql, lua)\n"
    "\n"
    "Ejemplos:\n"
    "velk watch .                # directorio actual\n"
    "velk watch ~/proyecto -r    # recursivo\n"
    "velk watch script.sh        # un solo archivo";

}  // namespace velk::cli
