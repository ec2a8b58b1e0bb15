/*
 * Finds the hint text for a control and delivers it in the wanted language. findTopic takes the
 * control's words and returns the index of the first matching row; the caller uses that index to
 * fetch the row and passes it to topicText, which chooses between the PRE and BUS text and lets
 * inLanguage pick the language. The two notes and the tour buttons' texts need no search and can
 * go straight to inLanguage. Nothing here changes at run time, so the functions need no set-up
 * call, but the order of the rows is part of the behaviour.
 */
#include "HelpTopics.h"

#include "../HelpLanguage.h"

namespace rezazu::help
{
namespace
{
// Four null texts mark a row without a separate BUS text. topicText decides by the first slot of
// busText, so a row carrying this value gives the same text for PRE and BUS. The rows made by
// row() carry it, and so does the hand-written CIRCUIT row; the ALIVE row fills its BUS texts
// instead.
constexpr Texts none{nullptr, nullptr, nullptr, nullptr};

// Builds a row with one key word, the same text for PRE and BUS, and no button text in front. Rows
// that differ in either respect cannot come from this helper: ALIVE needs its own BUS texts and
// CIRCUIT needs prefixButtonText set, so both are written out as full Topic values in the table.
constexpr Topic row(const char* key, Texts text)
{
    // The values go by position into keys, text, busText and prefixButtonText, so this line
    // depends on the order of the members in Topic. The null in the second key slot is a value
    // findTopic expects and skips, not a word that matches everything.
    return {{key, nullptr}, text, none, false};
}

// Same as above for a topic that answers to two words, chosen by the extra argument. One hit is
// enough: the REALTIME row is found by "REALTIME ECO" as well as by "BOUNCE ECO", so both rows of
// quality buttons on the options page share one hint. The other users are CONNECT, DRIVE and LOW
// CUT.
constexpr Topic row(const char* key, const char* otherKey, Texts text)
{
    // Which word comes first makes no difference to the result, because findTopic returns the same
    // row index for either. What matters is that both words are tested at this row's place in the
    // table: a later row whose word occurs in the same control is not reached.
    return {{key, otherKey}, text, none, false};
}
} // namespace

// English, German, French, Spanish. Control names (APPLY, MODEL LINK, INIT,
// ...) stay in English capitals in every language; French puts a blank
// before ":" and ";" and uses the typographic apostrophe.
// clang-format off
const std::array<Topic, topicCount> topics{{
    /* 1 */ row("PRE ALIVE", {
        "Dose supply response and stereo movement in connected PREs. Enable ALIVE in those PREs. INIT 150%.",
        "Dosiert Netzteil-Reaktion und Stereobewegung in verbundenen PREs. ALIVE in diesen PREs einschalten. INIT 150%.",
        "Dose la réponse d’alimentation et le mouvement stéréo des PREs connectés. Activez ALIVE dans ces PREs. INIT 150%.",
        "Dosifica la respuesta de alimentación y el movimiento estéreo de los PREs conectados. Activa ALIVE en esos PREs. INIT 150%."}),
    /* 2 */ row("BUS ALIVE", {
        "BUS variation. Requires ALIVE on and GLUE above zero. INIT 100%.",
        "BUS-Variation. Erfordert ALIVE an und GLUE über null. INIT 100%.",
        "Variation du BUS. Nécessite ALIVE activé et GLUE au-dessus de zéro. INIT 100%.",
        "Variación del BUS. Requiere ALIVE activado y GLUE por encima de cero. INIT 100%."}),
    /* 3 */ {{"ALIVE", nullptr}, {
        "Add subtle supply response and stereo movement. In a connected console, set the strength with PRE ALIVE in BUS Options.",
        "Fügt dezente Netzteil-Reaktion und Stereobewegung hinzu. In einer verbundenen Konsole regelt PRE ALIVE in den BUS-Optionen die Stärke.",
        "Ajoute une réponse d’alimentation subtile et du mouvement stéréo. Dans une console connectée, réglez l’intensité avec PRE ALIVE dans les options du BUS.",
        "Añade una sutil respuesta de alimentación y movimiento estéreo. En una consola conectada, ajusta la intensidad con PRE ALIVE en las opciones del BUS."}, {
        "Adds movement to GLUE. Set GLUE above zero; adjust BUS ALIVE in Options.",
        "Bringt Bewegung in GLUE. GLUE über null stellen; BUS ALIVE in den Optionen anpassen.",
        "Anime GLUE. Réglez GLUE au-dessus de zéro ; ajustez BUS ALIVE dans les options.",
        "Añade movimiento a GLUE. Sube GLUE por encima de cero; ajusta BUS ALIVE en Opciones."}, false},
    /* 4 */ row("MATCH", {
        "Measures once, adjusts OUTPUT, then stops. Play audio; click again to cancel.",
        "Misst einmal, passt OUTPUT an und stoppt dann. Audio abspielen; erneut klicken bricht ab.",
        "Mesure une fois, ajuste OUTPUT, puis s’arrête. Lancez l’audio ; cliquez à nouveau pour annuler.",
        "Mide una vez, ajusta OUTPUT y se detiene. Reproduce audio; pulsa de nuevo para cancelar."}),
    /* 5 */ row("CONSOLE A/B", {
        "Compare original and processed across this BUS and its connected PREs. Other groups stay unchanged.",
        "Vergleicht Original und Bearbeitung über diesen BUS und seine verbundenen PREs. Andere Gruppen bleiben unverändert.",
        "Compare l’original et le traité sur ce BUS et ses PREs connectés. Les autres groupes restent inchangés.",
        "Compara original y procesado en este BUS y sus PREs conectados. Los demás grupos no cambian."}),
    /* 6 */ row("MODEL LINK", {
        "When on, model-key clicks reach unprotected PREs in this group. Turning on changes no models. APPLY saves.",
        "Wenn an, erreichen Klicks auf Modelltasten die ungeschützten PREs dieser Gruppe. Einschalten ändert kein Modell. APPLY speichert.",
        "Activé, les clics sur les touches de modèle atteignent les PREs non protégés du groupe. L’activer ne change aucun modèle. APPLY enregistre.",
        "Activado, los clics en las teclas de modelo llegan a los PREs sin protección del grupo. Activarlo no cambia ningún modelo. APPLY guarda."}),
    /* 7 */ row("PROTECTION", {
        "Keep this PRE model independent of MODEL LINK. MIX LINK and A/B still include it. APPLY saves.",
        "Hält das Modell dieses PRE unabhängig von MODEL LINK. MIX LINK und A/B schließen ihn weiter ein. APPLY speichert.",
        "Garde le modèle de ce PRE indépendant de MODEL LINK. MIX LINK et A/B l’incluent toujours. APPLY enregistre.",
        "Mantiene el modelo de este PRE independiente de MODEL LINK. MIX LINK y A/B lo siguen incluyendo. APPLY guarda."}),
    /* 8 */ row("MEMBERSHIP", {
        "Tick to connect, untick to disconnect. APPLY confirms; CLOSE discards pending changes.",
        "Anhaken zum Verbinden, Haken entfernen zum Trennen. APPLY bestätigt; CLOSE verwirft offene Änderungen.",
        "Cochez pour connecter, décochez pour déconnecter. APPLY confirme ; CLOSE annule les changements en attente.",
        "Marca para conectar, desmarca para desconectar. APPLY confirma; CLOSE descarta los cambios pendientes."}),
    /* 9 */ row("SELECT ALL PRES", {
        "Select all available PREs, then APPLY. Other consoles stay unchanged. CLOSE cancels.",
        "Alle verfügbaren PREs wählen, dann APPLY. Andere Konsolen bleiben unverändert. CLOSE bricht ab.",
        "Sélectionnez tous les PREs disponibles, puis APPLY. Les autres consoles restent inchangées. CLOSE annule.",
        "Selecciona todos los PREs disponibles y luego APPLY. Las demás consolas no cambian. CLOSE cancela."}),
    /* 10 */ row("REFRESH", {
        "Refresh the list of available PREs.",
        "Aktualisiert die Liste der verfügbaren PREs.",
        "Actualise la liste des PREs disponibles.",
        "Actualiza la lista de PREs disponibles."}),
    /* 11 */ row("APPLY", {
        "Apply the selected connections, MODEL LINK and protection changes.",
        "Übernimmt die gewählten Verbindungen, MODEL LINK und Schutzänderungen.",
        "Applique les connexions choisies, MODEL LINK et les changements de protection.",
        "Aplica las conexiones elegidas, MODEL LINK y los cambios de protección."}),
    /* 12 */ row("CONNECT", "CONSOLE GROUP", {
        "Assign PREs to a BUS. MODEL LINK optionally follows circuit choices; PROTECT keeps individual PRE models.",
        "Weist PREs einem BUS zu. MODEL LINK folgt wahlweise der Schaltungswahl; PROTECT behält einzelne PRE-Modelle.",
        "Assigne des PREs à un BUS. MODEL LINK peut suivre le choix de circuit ; PROTECT garde le modèle propre d’un PRE.",
        "Asigna PREs a un BUS. MODEL LINK sigue opcionalmente la elección de circuito; PROTECT conserva modelos de PRE propios."}),
    /* 13 */ row("MIX LINK", {
        "Enable shared console-load interaction in this group. Assign PREs with CONNECT; CONSOLE LOAD in BUS sets the load.",
        "Aktiviert die gemeinsame Konsolenlast in dieser Gruppe. PREs mit CONNECT zuweisen; CONSOLE LOAD im BUS stellt die Last ein.",
        "Active l’interaction de charge de console partagée dans ce groupe. Assignez les PREs avec CONNECT ; CONSOLE LOAD du BUS règle la charge.",
        "Activa la interacción de carga de consola compartida en este grupo. Asigna PREs con CONNECT; CONSOLE LOAD en el BUS fija la carga."}),
    /* 14 */ row("GLUE", {
        "Parallel compression: more density while retaining dry transients. ALIVE animates this compression. INIT 55%.",
        "Parallelkompression: mehr Dichte bei erhaltenen trockenen Transienten. ALIVE belebt diese Kompression. INIT 55%.",
        "Compression parallèle : plus de densité en gardant les transitoires secs. ALIVE anime cette compression. INIT 55%.",
        "Compresión paralela: más densidad conservando los transitorios secos. ALIVE anima esta compresión. INIT 55%."}),
    /* 15 */ row("CONSOLE LOAD", {
        "Console operating load and shared supply interaction. INIT 50%.",
        "Betriebslast der Konsole und gemeinsame Netzteil-Interaktion. INIT 50%.",
        "Charge de fonctionnement de la console et interaction d’alimentation partagée. INIT 50%.",
        "Carga de trabajo de la consola e interacción de alimentación compartida. INIT 50%."}),
    /* 16 */ row("PRE DRIVE", {
        "Drives connected PREs with inverse output compensation. 0 dB is neutral.",
        "Treibt verbundene PREs mit inverser Ausgangskompensation an. 0 dB ist neutral.",
        "Pousse les PREs connectés avec une compensation inverse en sortie. 0 dB est neutre.",
        "Empuja los PREs conectados con compensación inversa de salida. 0 dB es neutro."}),
    /* 17 */ row("DRIVE", "INPUT", {
        "Input drive into the circuit: more level produces stronger colour and saturation.",
        "Ansteuerung der Schaltung: mehr Pegel erzeugt stärkere Färbung und Sättigung.",
        "Niveau dans le circuit : plus de niveau augmente couleur et saturation.",
        "Nivel hacia el circuito: más nivel aumenta color y saturación."}),
    /* 18 */ row("OUTPUT", {
        "Final output trim. LEVEL MATCH can set this once against the input.",
        "Abschließende Ausgangsanpassung. LEVEL MATCH kann sie einmal am Eingang ausrichten.",
        "Réglage final de sortie. LEVEL MATCH peut le caler une fois sur l’entrée.",
        "Ajuste final de salida. LEVEL MATCH puede fijarlo una vez respecto a la entrada."}),
    /* 19 */ row("HEADROOM", {
        "Circuit operating margin. Lower values reach saturation earlier.",
        "Arbeitsreserve der Schaltung. Niedrigere Werte sättigen früher.",
        "Marge de fonctionnement du circuit. Des valeurs basses saturent plus tôt.",
        "Margen de trabajo del circuito. Los valores bajos saturan antes."}),
    /* 20 */ row("TEXTURE", {
        "Amount of the selected circuit’s harmonic texture.",
        "Anteil der harmonischen Textur der gewählten Schaltung.",
        "Quantité de texture harmonique du circuit choisi.",
        "Cantidad de textura armónica del circuito elegido."}),
    /* 21 */ {{"CIRCUIT", nullptr}, {
        "Select this PRE circuit. Protected PREs keep independent model choices.",
        "Wählt diese PRE-Schaltung. Geschützte PREs behalten ihre eigene Modellwahl.",
        "Choisit ce circuit de PRE. Les PREs protégés gardent leur propre choix de modèle.",
        "Elige este circuito de PRE. Los PREs protegidos mantienen su propia elección de modelo."}, none, true},
    /* 22 */ row("CHARACTER", {
        "OPEN: headroom. IRON: transformer weight. PUNCH: faster envelope. The IRON knob separately sets its amount.",
        "OPEN: Headroom. IRON: Gewicht des Übertragers. PUNCH: schnellere Hüllkurve. Der IRON-Regler stellt die Menge separat ein.",
        "OPEN : marge. IRON : poids du transformateur. PUNCH : enveloppe plus rapide. Le bouton IRON en règle la quantité à part.",
        "OPEN: margen. IRON: peso del transformador. PUNCH: envolvente más rápida. El mando IRON ajusta su cantidad aparte."}),
    /* 23 */ row("IRON", {
        "Amount of transformer character; separate from the IRON character button.",
        "Menge des Übertrager-Charakters; unabhängig von der IRON-Charaktertaste.",
        "Quantité de caractère de transformateur ; distincte du bouton de caractère IRON.",
        "Cantidad de carácter de transformador; independiente del botón de carácter IRON."}),
    /* 24 */ row("SWEET", {
        "Broad smile EQ: low weight, cleaner low mids and open highs. Amount is in Options.",
        "Breiter Smile-EQ: Gewicht im Bass, klarere untere Mitten und offene Höhen. Die Menge steht in den Optionen.",
        "EQ en sourire large : poids dans le grave, bas-médiums plus nets et aigus ouverts. La quantité est dans les options.",
        "EQ de sonrisa amplia: peso en graves, medios graves más limpios y agudos abiertos. La cantidad está en Opciones."}),
    /* 25 */ row("LOW CUT", "SLOPE", {
        "Removes low frequencies. 6 is broad, 12 adds punch, BES keeps transients smooth. Frequency only acts when ON.",
        "Entfernt tiefe Frequenzen. 6 ist breit, 12 gibt Punch, BES hält Transienten weich. Die Frequenz wirkt nur bei ON.",
        "Retire les basses fréquences. 6 est large, 12 ajoute du punch, BES garde des transitoires doux. La fréquence n’agit qu’en ON.",
        "Elimina las frecuencias graves. 6 es amplio, 12 añade pegada, BES suaviza los transitorios. La frecuencia solo actúa en ON."}),
    /* 26 */ row("MIX", {
        "Blend of the processed PRE and its dry input.",
        "Mischung aus bearbeitetem PRE und seinem trockenen Eingang.",
        "Mélange du PRE traité et de son entrée sèche.",
        "Mezcla del PRE procesado y su entrada seca."}),
    /* 27 */ row("REALTIME", "BOUNCE", {
        "ECO saves CPU; NORMAL is the playback default; HIGH is the offline-bounce default. The host must report offline rendering.",
        "ECO spart CPU; NORMAL ist Standard bei Wiedergabe; HIGH ist Standard beim Offline-Bounce. Der Host muss Offline-Rendering melden.",
        "ECO économise le CPU ; NORMAL est le défaut en lecture ; HIGH est le défaut en bounce hors ligne. L’hôte doit signaler le rendu hors ligne.",
        "ECO ahorra CPU; NORMAL es el valor por defecto al reproducir; HIGH lo es en el bounce offline. El host debe indicar el render offline."}),
    /* 28 */ row("BREATHE", {
        "Optional mix breathing: OFF, restrained SOFT or stronger DEEP. Independent of ALIVE.",
        "Optionales Atmen der Mischung: OFF, zurückhaltendes SOFT oder stärkeres DEEP. Unabhängig von ALIVE.",
        "Respiration optionnelle du mix : OFF, SOFT retenu ou DEEP plus fort. Indépendante d’ALIVE.",
        "Respiración opcional de la mezcla: OFF, SOFT contenido o DEEP más intenso. Independiente de ALIVE."}),
    /* 29 */ row("COLOUR", {
        "Choose one of five metal colours. Sound stays the same.",
        "Wählt eine von fünf Metallfarben. Der Klang bleibt gleich.",
        "Choisissez l’une des cinq teintes de métal. Le son reste le même.",
        "Elige uno de cinco colores de metal. El sonido no cambia."}),
    /* 30 */ row("LANGUAGE", {
        "Language for welcome, introduction and Flying Help.",
        "Sprache für Begrüßung, Einführung und Flying Help.",
        "Langue de l’accueil, de l’introduction et de Flying Help.",
        "Idioma de la bienvenida, la introducción y Flying Help."}),
    /* 31 */ row("SIZE", {
        "Change the editor size; audio quality stays the same.",
        "Ändert die Fenstergröße; die Audioqualität bleibt gleich.",
        "Change la taille de l’éditeur ; la qualité audio reste la même.",
        "Cambia el tamaño del editor; la calidad de audio no cambia."}),
    /* 32 */ row("PRESET", {
        "Own presets: SAVE CURRENT AS, enter a name, SAVE. Recall with LOAD USER.",
        "Eigene Presets: SAVE CURRENT AS, Namen eingeben, SAVE. Abrufen mit LOAD USER.",
        "Presets personnels : SAVE CURRENT AS, saisissez un nom, SAVE. Rappel avec LOAD USER.",
        "Presets propios: SAVE CURRENT AS, escribe un nombre, SAVE. Recupéralos con LOAD USER."}),
    /* 33 */ row("RESET", {
        "Clear peak holds and accumulated loudness history.",
        "Löscht gehaltene Spitzen und den gesammelten Lautheitsverlauf.",
        "Efface les crêtes maintenues et l’historique de sonie accumulé.",
        "Borra los picos retenidos y el historial de sonoridad acumulado."}),
    /* 34 */ row("METER", {
        "Switch the meter display between level, loudness and stereo image.",
        "Schaltet die Anzeige zwischen Pegel, Lautheit und Stereobild um.",
        "Bascule l’affichage entre niveau, sonie et image stéréo.",
        "Cambia el medidor entre nivel, sonoridad e imagen estéreo."}),
    /* 35 */ row("HELP", {
        "Toggle short hints at the control you use. Language is in Options.",
        "Schaltet kurze Hinweise am benutzten Regler ein oder aus. Die Sprache steht in den Optionen.",
        "Active ou coupe de courts conseils sur la commande utilisée. La langue est dans les options.",
        "Activa o desactiva pistas breves en el control que usas. El idioma está en Opciones."}),
    /* 36 */ row("INTRODUCTION", {
        "Four short tips at actual controls. Skip at any time; sound stays unchanged.",
        "Vier kurze Tipps an echten Reglern. Jederzeit abbrechbar; der Klang bleibt unverändert.",
        "Quatre conseils courts sur de vraies commandes. Quittez à tout moment ; le son reste inchangé.",
        "Cuatro consejos breves en controles reales. Sáltalos cuando quieras; el sonido no cambia."}),
    /* 37 */ row("OPTIONS", {
        "Audio quality, window size, colour set and help language.",
        "Audioqualität, Fenstergröße, Farbset und Hilfesprache.",
        "Qualité audio, taille de fenêtre, teinte et langue de l’aide.",
        "Calidad de audio, tamaño de ventana, colores e idioma de la ayuda."}),
    /* 38 */ row("CLOSE", {
        "Return to the plugin.",
        "Zurück zum Plugin.",
        "Retour au plugin.",
        "Volver al plugin."}),
    /* 39 */ row("PRODUCT INFORMATION", {
        "Open version, plugin format, links, legal notices, PDF manual and Copy System Info.",
        "Öffnet Version, Plugin-Format, Links, rechtliche Hinweise, PDF-Handbuch und Systeminfo kopieren.",
        "Ouvre version, format du plugin, liens, mentions légales, manuel PDF et Copier les infos système.",
        "Abre versión, formato del plugin, enlaces, avisos legales, manual PDF y Copiar información del sistema."}),
}};

// The label names IN PEAK and OUT PEAK stay English in each text, while the channel letters are
// translated: L/R becomes G/D in French and I/D in Spanish. The definition has external linkage
// only because the header declares it extern first; a const object at namespace scope would
// otherwise be private to this file, and users elsewhere would not link.
const Texts meterNote{
    "IN PEAK / OUT PEAK: maximum channel peak; paired columns repeat the same peak, not separate L/R or RMS.",
    "IN PEAK / OUT PEAK: höchster Kanal-Peak; beide Spalten zeigen denselben Peak, nicht getrennt L/R oder RMS.",
    "IN PEAK / OUT PEAK : crête maximale des canaux ; colonnes identiques, pas de G/D séparés ni de RMS.",
    "IN PEAK / OUT PEAK: pico máximo entre canales; columnas iguales, no I/D independientes ni RMS."};

// The gestures named here are set up elsewhere and must agree with it. For the tone knobs of the
// options page that is setUpToneSlider, which gives Shift to the velocity mode and a double-click
// to the parameter's default. A change to those gestures needs a change to all four texts. The
// Shift key itself is named as on local keyboards: Maj in French, Mayús in Spanish.
const Texts dragNote{
    "Drag to adjust; Shift for fine control. Double-click: INIT.",
    "Ziehen zum Einstellen; Shift für Feineinstellung. Doppelklick: INIT.",
    "Glissez pour régler ; Maj pour affiner. Double-clic : INIT.",
    "Arrastra para ajustar; Mayús para ajuste fino. Doble clic: INIT."};

// Unlike the control names inside the hints, which stay English, these button texts are
// translated. ZURÜCK and ATRÁS contain letters outside ASCII, so the raw pointers must be turned
// into strings as UTF-8, which inLanguage does; the plain juce::String constructor for char
// pointers expects ASCII.
const Texts backText{"BACK", "ZURÜCK", "RETOUR", "ATRÁS"};
// The slots follow the same language order as the topics, so language 3 gives ATRÁS, SIGUIENTE and
// CERRAR from the three button tables. A fifth text would not compile, since Texts holds four, but
// a forgotten one would: the last slot would then be null and inLanguage would return an empty
// string for Spanish.
const Texts nextText{"NEXT", "WEITER", "SUITE", "SIGUIENTE"};
// These words are for display and not for the topic search, whose key words are English. findTopic
// finds the CLOSE row for "CLOSE", but returns -1 for "SCHLIESSEN", "FERMER" or "CERRAR". A
// control that should keep its hint in each language therefore needs an English name or title,
// whatever its face shows.
const Texts closeText{"CLOSE", "SCHLIESSEN", "FERMER", "CERRAR"};
// clang-format on

int findTopic(const juce::String& key) noexcept
{
    // The first hit wins, even when a later row fits too. "HELP LANGUAGE" contains both LANGUAGE
    // (index 29) and HELP (index 34) and yields 29; "RESET PEAK AND LOUDNESS METERS" yields 32 for
    // RESET before METER at 33 is tried. Words also match inside longer ones: IRON occurs in
    // "ENVIRONMENT", so a new control name or a short key word has to be checked against the whole
    // table. The null test must precede contains, which needs a real string. Rows short of
    // topicCount would be zero-filled and never match.
    for (int i = 0; i < topicCount; ++i)
        for (const char* word : topics[(size_t) i].keys)
            if (word != nullptr && key.contains(word))
                return i;
    // Reached when no key word occurs, which includes an empty key and one left in mixed case:
    // "Reset" does not contain RESET. Callers must test for -1 before they index topics, because
    // the cast to size_t used for indexing would turn it into a huge value far past the 39 rows.
    return -1;
}

// Shared last step for topics, notes and button texts. The tables hold pointers to string
// literals, which live as long as the program, while the returned juce::String owns its own copy
// of the characters, so a caller may keep or extend it, for instance by appending a note, without
// touching the table.
juce::String inLanguage(const Texts& texts, int language)
{
    // The array is indexed without a range check, so the clamp has to come before the cast: a
    // negative language cast to size_t would read far outside the four slots. With backText,
    // language 2 reads slot 2 and gives RETOUR. A null slot becomes an empty string instead of
    // being handed to fromUTF8.
    const char* text = texts[(size_t) ui::clampHelpLanguage(language)];
    return text != nullptr ? juce::String::fromUTF8(text) : juce::String();
}

// For the ALIVE row (index 2) in German, isPre true gives the text that begins "Fügt dezente
// Netzteil-Reaktion" and isPre false the one that begins "Bringt Bewegung in GLUE". For GLUE
// (index 13) both calls give the same text. The result is the bare row text: prefixButtonText is
// not read here and neither note is added, so both remain the caller's work.
juce::String topicText(const Topic& topic, int language, bool isPre)
{
    // Only the English slot is tested, and it stands for all four. A BUS text must therefore be
    // given in English at least, or its translations are ignored. If English is present but
    // another language is null, the BUS choice still holds and inLanguage returns an empty string;
    // there is no fallback to the PRE text or to English.
    const bool hasBusText = topic.busText[0] != nullptr;
    return inLanguage(!isPre && hasBusText ? topic.busText : topic.text, language);
}
} // namespace rezazu::help
